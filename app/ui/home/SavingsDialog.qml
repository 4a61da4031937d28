import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Layouts
import App

// The savings balance: the amount set aside, saved, removed or left as it was.
// Opens itself for its request and goes when closed.
Dialog {
    id: dialog

    property SavingsDialogViewModel request
    property string answer

    objectName: "savingsDialog"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 400, 400)
    modal: true
    // The page dims to black in both themes (the style's own scrim is light grey in the dark one).
    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.54)
    }
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    title: request ? request.figures.title : ""
    padding: 24
    topPadding: 8

    background: Rectangle {
        radius: 28
        color: Theme.current.surface
    }

    header: Text {
        text: dialog.title
        padding: 24
        bottomPadding: 8
        font: Theme.current.headlineSmall.font
        color: Theme.current.displayText
    }

    contentItem: FilledTextField {
        id: field

        objectName: "savingsField"
        // No label of its own: the dialog's title says what it holds.
        Accessible.name: dialog.title
        prefix: dialog.request ? dialog.request.figures.prefix : ""
        text: dialog.request ? dialog.request.figures.initialText : ""
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        focus: true
        onTextChanged: if (dialog.request) dialog.request.text = text
        onAccepted: dialog.closeWith("save")
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 20

        RowLayout {
            id: buttons

            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            spacing: 8

            TextButton {
                objectName: "savingsRemove"
                visible: dialog.request && dialog.request.figures.canRemove
                text: dialog.request ? dialog.request.figures.removeLabel : ""
                textColor: Theme.current.primaryText
                onClicked: dialog.closeWith("remove")
            }
            TextButton {
                objectName: "savingsCancel"
                text: dialog.request ? dialog.request.figures.cancelLabel : ""
                textColor: Theme.current.primaryText
                onClicked: dialog.closeWith("")
            }
            FilledButton {
                objectName: "savingsSave"
                text: dialog.request ? dialog.request.figures.saveLabel : ""
                onClicked: dialog.closeWith("save")
            }
        }
    }

    function closeWith(answer) {
        dialog.answer = answer
        dialog.close()
    }

    Component.onCompleted: open()
    onOpened: field.forceActiveFocus()
    onClosed: {
        if (request)
            request.finish(answer)
        destroy()
    }
}
