import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import App

// The history page: a chart of every month's average burn per day above the
// same months as a list, newest first.
Page {
    id: page

    Accessible.name: history.figures.title

    readonly property HistoryViewModel viewModel: HistoryViewModel {
        id: history
    }

    background: Rectangle {
        color: Theme.current.background
    }

    header: ToolBar {
        implicitHeight: 64

        background: Rectangle {
            color: Theme.current.surface
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 4

            IconButton {
                objectName: "historyBack"

                id: backButton

                readonly property string tip: "Back"

                text: "arrow_back"
                font.family: "Material Icons"
                font.pixelSize: 24
                // The ligature is the icon's name: the style's upper case would break it.
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.current.bodyText
                Accessible.name: tip
                HoverTip {
                    control: backButton
                    text: backButton.tip
                }
                onClicked: Router.pop()
            }

            Text {
                Layout.fillWidth: true
                text: history.figures.title
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                elide: Text.ElideRight
                font: Theme.current.titleLarge.font
                color: Theme.current.bodyText
            }
        }
    }

    Text {
        objectName: "historyEmpty"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 640)
        visible: history.figures.empty
        text: history.figures.emptyText
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        font: Theme.current.bodyMedium.font
        color: Theme.current.bodyText
    }

    ListView {
        id: list
        objectName: "historyList"

        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width, 640)
        visible: !history.figures.empty
        clip: true
        topMargin: 16
        bottomMargin: 16
        boundsBehavior: Flickable.StopAtBounds
        reuseItems: true
        model: history.rows

        header: Item {
            width: list.width
            height: chartCard.height + 8

            Card {
                id: chartCard
                x: 16
                width: parent.width - 32
                padding: 16

                HistoryMonthChart {
                    width: parent.width
                    chart: history.figures.chart
                }
            }
        }

        delegate: HistoryMonthRow {
            required property var model

            width: list.width
            title: model.title
            subtitle: model.subtitle
            change: model.change
            icon: model.icon
            iconColor: model.iconColor
        }

        // Scrolled by the mouse; a screen reader scrolls by what it reads.
        ScrollBar.vertical: ScrollBar { Accessible.ignored: true }
    }
}
