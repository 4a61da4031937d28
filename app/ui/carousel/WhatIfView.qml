import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import App

// Tick expenses to see the burn without them.
Item {
    readonly property WhatIfViewModel viewModel: WhatIfViewModel {
        id: vm
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        CarouselTitle {
            Layout.fillWidth: true
            icon: "content_cut"
            text: vm.figures.title
        }
        CarouselMutedText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: vm.figures.subtitle
        }

        ListView {
            id: list

            objectName: "whatIfList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            reuseItems: true
            model: vm.rows

            delegate: ItemDelegate {
                FocusRing {}
                // Reached by Tab like every other control.
                focusPolicy: Qt.StrongFocus
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                id: row

                required property string key
                required property string name
                required property string amount
                required property bool ticked

                width: ListView.view.width
                height: 40
                padding: 0
                onClicked: {
                    vm.setTicked(key, !ticked)
                    checked = Qt.binding(() => row.ticked)
                }
                // One check box, read as the row shows it.
                Accessible.name: name + ", " + amount
                checkable: true
                checked: ticked

                background: Rectangle {
                    radius: 8
                    color: "transparent"

                    Highlight {
                        control: row
                    }
                }

                contentItem: RowLayout {
                    spacing: 4

                    CheckMark {
                        // Shows the set; a click goes to the set, not to the box's own state.
                        checkable: false
                        checked: row.ticked
                        focusPolicy: Qt.NoFocus
                        // The row is the check box a screen reader sees.
                        Accessible.ignored: true
                        onClicked: vm.setTicked(row.key, !row.ticked)
                    }
                    Text {
                        Layout.fillWidth: true
                        text: row.name
                        elide: Text.ElideRight
                        font: Theme.current.bodyLarge.font
                        color: Theme.current.bodyText
                    }
                    Text {
                        Layout.rightMargin: 4
                        text: row.amount
                        font: Theme.current.bodyMedium.font
                        color: Theme.current.onSurfaceVariant
                    }
                }
            }
        }

        ColumnLayout {
            objectName: "whatIfSummary"
            Layout.fillWidth: true
            visible: vm.figures.summaryShown
            spacing: 4

            CarouselDivider {
                Layout.fillWidth: true
                Layout.bottomMargin: 4
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: vm.figures.newBurn
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: Theme.current.bodyLarge.size
                font.weight: Font.ExtraBold
                color: Theme.current.bodyText
            }
            CarouselMutedText {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: vm.figures.savings
            }
            Text {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: vm.figures.lessBurn
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: 13
                font.italic: true
                color: Theme.current.bodyText
            }
        }
    }
}
