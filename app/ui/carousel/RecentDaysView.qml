import QtQuick
import QtQuick.Layouts
import App

// The seven newest daily records, newest at the top.
Item {
    readonly property RecentDaysViewModel viewModel: RecentDaysViewModel {
        id: vm
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        CarouselTitle {
            Layout.fillWidth: true
            icon: "calendar_month"
            text: vm.figures.title
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            CarouselMutedText {
                anchors.centerIn: parent
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: vm.rows.length === 0
                text: vm.figures.emptyText
            }

            ListView {
                objectName: "recentDaysList"
                anchors.fill: parent
                anchors.topMargin: 8
                visible: vm.rows.length > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                spacing: 4
                model: vm.rows

                delegate: RowLayout {
                    id: row

                    required property var modelData

                    width: ListView.view.width
                    height: 36
                    spacing: 10

                    CarouselMutedText {
                        Layout.preferredWidth: 92
                        Layout.maximumWidth: 92
                        elide: Text.ElideRight
                        wrapMode: Text.NoWrap
                        text: row.modelData.label
                    }
                    CarouselBar {
                        Layout.fillWidth: true
                        implicitHeight: 10
                        radius: 6
                        color: Theme.brandRed
                        fraction: row.modelData.fraction
                    }
                    Text {
                        text: row.modelData.amount
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        font.pixelSize: Theme.current.bodyMedium.size
                        font.weight: Font.Bold
                        color: Theme.current.bodyText
                    }
                }
            }
        }

        CarouselMutedText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: vm.figures.footer
        }
    }
}
