import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Layouts
import App

// The expense editor's bottom sheet: name, amount, category, renewal reminder,
// save and (for an edit) delete. Opens itself for its request and goes when
// closed; a tap outside or Escape closes it without an answer.
Popup {
    id: sheet

    property ExpenseSheetViewModel request
    property string answer

    function closeWith(answer) {
        sheet.answer = answer
        sheet.close()
    }

    objectName: "expenseSheet"
    parent: T.Overlay.overlay
    // A modal popup takes the wheel from every popup above it: while the renewal list is
    // open, that list is the modal one (it closes on a press outside it), so it scrolls.
    modal: !renewal.popup.visible
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 640, 640)
    height: Math.min(content.implicitHeight + topPadding + bottomPadding, parent ? parent.height - 48 : 700)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 24
    topPadding: 28

    background: Rectangle {
        color: Theme.current.surface
        radius: 28

        // Only the top corners are round.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: parent.radius
            color: parent.color
        }
    }

    // Read by its title, as a dialog is (a popup has no title of its own).
    Binding {
        target: sheet.contentItem ? sheet.contentItem.parent : null
        property: "Accessible.name"
        value: sheet.request ? sheet.request.figures.title : ""
    }

    T.Overlay.modal: Rectangle {
        color: Qt.alpha("#000000", 0.4)
    }
    T.Overlay.modeless: Rectangle {
        color: Qt.alpha("#000000", 0.4)
    }

    enter: Transition {
        NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 250; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "y"; to: sheet.parent ? sheet.parent.height : 0; duration: 200; easing.type: Easing.InCubic }
    }

    contentItem: Flickable {
        id: scroller

        clip: true
        contentWidth: width
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        // In the sheet's right margin, so that it never covers a field or the button.
        ScrollBar.vertical: ScrollBar {
            objectName: "sheetScrollBar"
            Accessible.ignored: true
            parent: scroller.parent
            x: scroller.x + scroller.width + (sheet.rightPadding - width) / 2
            y: scroller.y
            height: scroller.height
        }

        ColumnLayout {
            id: content

            width: scroller.width
            spacing: 16

            Text {
                objectName: "sheetTitle"
                Layout.fillWidth: true
                text: sheet.request ? sheet.request.figures.title : ""
                elide: Text.ElideRight
                font.pixelSize: Theme.current.titleLarge.size
                font.weight: Font.ExtraBold
                color: Theme.current.displayText
            }

            FilledTextField {
                id: nameField

                objectName: "nameField"
                Layout.fillWidth: true
                label: sheet.request ? sheet.request.figures.nameLabel : ""
                text: sheet.request ? sheet.request.name : ""
                onTextChanged: if (sheet.request) sheet.request.name = text
                // Enter in any field saves, as in every other form.
                onAccepted: sheet.closeWith("save")
            }

            FilledTextField {
                id: amountField

                objectName: "amountField"
                Layout.fillWidth: true
                label: sheet.request ? sheet.request.figures.amountLabel : ""
                text: sheet.request ? sheet.request.amount : ""
                inputMethodHints: Qt.ImhFormattedNumbersOnly
                onTextChanged: if (sheet.request) sheet.request.amount = text
                onAccepted: sheet.closeWith("save")
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 8

                Text {
                    text: sheet.request ? sheet.request.figures.categoryLabel : ""
                    font: Theme.current.labelMedium.font
                    color: Theme.current.onSurfaceVariant
                }

                Flow {
                    objectName: "categoryChips"
                    Accessible.role: Accessible.Grouping
                    Accessible.name: sheet.request ? sheet.request.figures.categoryLabel : ""
                    Layout.fillWidth: true
                    spacing: 8

                    Repeater {
                        model: sheet.request ? sheet.request.figures.chips : []

                        delegate: RadioButton {
                            FocusRing {}
                            Keys.onReturnPressed: clicked()
                            Keys.onEnterPressed: clicked()

                            id: chip

                            required property int index
                            required property var modelData
                            readonly property bool selected: sheet.request && sheet.request.categoryIndex === index

                            objectName: "categoryChip"
                            // One choice of the group: a radio button drawn as a chip.
                            Accessible.name: modelData.label
                            checked: selected
                            indicator: null
                            padding: 0
                            implicitHeight: 36
                            implicitWidth: chipRow.implicitWidth + 24
                            hoverEnabled: true
                            onClicked: {
                                sheet.request.selectCategory(index)
                                checked = Qt.binding(() => chip.selected)
                            }

                            background: Rectangle {
                                radius: 10
                                color: chip.selected ? Qt.alpha(Theme.current.primary, 0.16)
                                                     : chip.hovered ? Qt.alpha(Theme.current.bodyText, 0.05)
                                                                    : "transparent"
                                border.width: 1
                                border.color: chip.selected ? Theme.current.primary : Theme.current.outline
                            }

                            contentItem: Item {
                                Row {
                                    id: chipRow

                                    anchors.centerIn: parent
                                    spacing: 6

                                    MaterialIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        name: chip.modelData.icon
                                        size: 18
                                        color: chip.selected ? Theme.current.primary : Theme.current.onSurfaceVariant
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: chip.modelData.label
                                        font: Theme.current.labelLarge.font
                                        color: chip.selected ? Theme.current.primaryText : Theme.current.bodyText
                                    }
                                }
                            }
                        }
                    }
                }
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 4

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 12

                    MaterialIcon {
                        name: "notifications"
                        size: 24
                        color: Theme.current.onSurfaceVariant
                    }

                    DropDown {
                        id: renewal

                        objectName: "renewalPicker"
                        Accessible.name: sheet.request ? sheet.request.figures.renewalLabel : ""
                        Accessible.description: sheet.request ? sheet.request.figures.renewalHelp : ""
                        Layout.fillWidth: true
                        label: sheet.request ? sheet.request.figures.renewalLabel : ""
                        radius: Theme.current.fieldRadius
                        model: sheet.request ? sheet.request.figures.renewalItems : []
                        currentIndex: sheet.request ? sheet.request.renewalIndex : 0
                        font: Theme.current.bodyLarge.font
                        onActivated: index => sheet.request.chooseRenewal(index)
                        popup.modal: true
                        popup.dim: false
                    }
                }
                Text {
                    Layout.fillWidth: true
                    Layout.leftMargin: 36 + 16
                    text: sheet.request ? sheet.request.figures.renewalHelp : ""
                    wrapMode: Text.WordWrap
                    font: Theme.current.bodySmall.font
                    color: Theme.current.onSurfaceVariant
                }
            }

            FilledButton {
                objectName: "sheetSave"
                Layout.fillWidth: true
                Layout.topMargin: 4
                text: sheet.request ? sheet.request.figures.saveLabel : ""
                onClicked: sheet.closeWith("save")
            }

            TextButton {
                objectName: "sheetDelete"
                visible: sheet.request && sheet.request.figures.editing
                Layout.alignment: Qt.AlignHCenter
                text: sheet.request ? sheet.request.figures.deleteLabel : ""
                font.weight: Font.Medium
                // The brand red itself, on a background on which it reads.
                textColor: Theme.brandRed
                fill: Theme.current.brandTextFill
                onClicked: sheet.closeWith("delete")
            }
        }
    }

    Component.onCompleted: open()
    onOpened: {
        if (request && !request.figures.editing)
            nameField.forceActiveFocus()
    }
    onClosed: {
        if (request)
            request.finish(answer)
        destroy()
    }
}
