import QtQuick
import QtQuick.Layouts
import App

// The monthly total split by category, largest first.
Item {
    readonly property AnalyticsViewModel viewModel: AnalyticsViewModel {
        id: vm
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        CarouselTitle {
            Layout.fillWidth: true
            icon: "bar_chart"
            text: vm.figures.title
        }
        CarouselMutedText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: vm.figures.totalLine
        }

        ListView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.topMargin: 4
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            spacing: 12
            model: vm.rows

            delegate: ColumnLayout {
                id: block

                required property var modelData

                width: ListView.view.width
                spacing: 6

                RowLayout {
                    Layout.fillWidth: true

                    Text {
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        text: block.modelData.category
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font.pixelSize: Theme.current.bodyMedium.size
                        font.weight: Font.Bold
                        color: Theme.current.bodyText
                    }
                    Text {
                        text: block.modelData.amountAndShare
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font: Theme.current.bodyMedium.font
                        color: Theme.current.bodyText
                    }
                }
                CarouselBar {
                    Layout.fillWidth: true
                    implicitHeight: 10
                    radius: 6
                    color: Theme.brandOrange
                    fraction: block.modelData.fraction
                }
            }
        }

        Text {
            Layout.fillWidth: true
            visible: vm.figures.verdict.length > 0
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.verdict
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.current.bodyMedium.size
            font.italic: true
            color: Theme.current.bodyText
        }
    }
}
