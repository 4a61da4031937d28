import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import App

// The user's monthly expenses: the header with the currency picker, where the
// data lives, one tile per expense, the total and the add button.
Card {
    id: card

    property ExpenseEditorViewModel editor

    readonly property ExpensesCardViewModel viewModel: ExpensesCardViewModel {
        id: vm
    }

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Text {
                Layout.fillWidth: true
                text: vm.title
                elide: Text.ElideRight
                font.pixelSize: Theme.current.titleMedium.size
                font.weight: Font.ExtraBold
                color: Theme.current.bodyText
            }

            ComboBox {
                FocusRing {}
                id: picker

                objectName: "currencyPicker"
                Layout.preferredWidth: 132
                model: vm.currencies
                currentIndex: vm.currencyIndex
                font: Theme.current.bodyMedium.font
                onActivated: index => vm.pickCurrency(index)

                background: Rectangle {
                    implicitHeight: 40
                    radius: 12
                    color: Theme.current.fieldFill
                }
            }
        }

        Text {
            Layout.fillWidth: true
            text: vm.subtitle
            wrapMode: Text.WordWrap
            font: Theme.current.bodySmall.font
            color: Theme.current.onSurfaceVariant
        }

        SyncLine {
            Layout.fillWidth: true
        }

        Repeater {
            model: vm.tiles

            delegate: ItemDelegate {
                FocusRing {}
                // Reached by Tab like every other control.
                focusPolicy: Qt.StrongFocus
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                id: tile

                required property var modelData

                objectName: "expenseTile"
                Layout.fillWidth: true
                leftPadding: 4
                rightPadding: 4
                topPadding: 8
                bottomPadding: 8
                onClicked: if (card.editor) card.editor.edit(modelData.id)

                background: Rectangle {
                    radius: 14
                    color: tile.down ? Qt.alpha(Theme.current.bodyText, 0.08)
                                     : tile.hovered ? Qt.alpha(Theme.current.bodyText, 0.04) : "transparent"
                }

                contentItem: RowLayout {
                    spacing: 14

                    Rectangle {
                        implicitWidth: 40
                        implicitHeight: 40
                        radius: 20
                        color: Qt.alpha(Theme.brandRed, 0.12)

                        MaterialIcon {
                            anchors.centerIn: parent
                            name: tile.modelData.icon
                            size: 22
                            color: Theme.brandRed
                        }
                    }

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Text {
                            objectName: "expenseName"
                            Layout.fillWidth: true
                            text: tile.modelData.name
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Theme.current.bodyLarge.size
                            font.weight: Font.Bold
                            color: Theme.current.bodyText
                        }
                        RowLayout {
                            Layout.fillWidth: true
                            spacing: 4

                            // Both texts keep their width while there is room and shrink (elided) when not.
                            Text {
                                Layout.preferredWidth: implicitWidth
                                Layout.minimumWidth: 0
                                text: tile.modelData.category
                                elide: Text.ElideRight
                                font: Theme.current.bodySmall.font
                                color: Theme.current.onSurfaceVariant
                            }
                            MaterialIcon {
                                visible: tile.modelData.renewal.length > 0
                                Layout.leftMargin: 4
                                name: "notifications_active"
                                size: 14
                                color: Theme.brandOrange
                            }
                            Text {
                                objectName: "renewal"
                                visible: tile.modelData.renewal.length > 0
                                Layout.preferredWidth: implicitWidth
                                Layout.minimumWidth: 0
                                text: tile.modelData.renewal
                                elide: Text.ElideRight
                                font: Theme.current.bodySmall.font
                                color: Theme.current.onSurfaceVariant
                            }
                            Item {
                                Layout.fillWidth: true
                            }
                        }
                    }

                    Text {
                        text: tile.modelData.amount
                        font.pixelSize: Theme.current.bodyLarge.size
                        font.weight: Font.Bold
                        color: Theme.current.bodyText
                    }
                }
            }
        }

        Rectangle {
            visible: vm.hasExpenses
            Layout.fillWidth: true
            Layout.topMargin: 4
            implicitHeight: 1
            color: Theme.current.cardBorder
        }

        RowLayout {
            visible: vm.hasExpenses
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4

            Text {
                Layout.fillWidth: true
                text: vm.totalLabel
                elide: Text.ElideRight
                font.pixelSize: Theme.current.bodyLarge.size
                font.weight: Font.ExtraBold
                color: Theme.current.bodyText
            }
            Text {
                objectName: "total"
                text: vm.total
                font.pixelSize: 18
                font.weight: Font.Black
                color: Theme.current.bodyText
            }
        }

        OutlinedButton {
            objectName: "addExpenseButton"
            Layout.fillWidth: true
            Layout.topMargin: 4
            iconName: "add"
            text: vm.addLabel
            onClicked: if (card.editor) card.editor.add()
        }
    }
}
