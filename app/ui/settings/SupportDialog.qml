import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Layouts
import App

// The contact form: e-mail, reason and message. Opens itself for its request
// and goes when closed; only "Send Message" counts as sent.
Dialog {
    id: dialog

    property SupportFormViewModel request
    property string answer

    objectName: "supportDialog"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 480, 480)
    height: Math.min(implicitHeight, parent ? parent.height - 48 : implicitHeight)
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

    contentItem: Flickable {
        implicitHeight: form.implicitHeight
        contentHeight: form.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Scrolled by the mouse; a screen reader scrolls by what it reads.
        ScrollBar.vertical: ScrollBar { Accessible.ignored: true }

        ColumnLayout {
            id: form

            width: parent.width
            spacing: 10

            FilledTextField {
                id: email

                objectName: "supportEmail"
                Layout.fillWidth: true
                label: dialog.request ? dialog.request.figures.emailLabel : ""
                text: dialog.request ? dialog.request.email : ""
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                focus: true
                onTextEdited: if (dialog.request) dialog.request.email = text
                onAccepted: dialog.closeWith("send")
                KeyNavigation.tab: reason
            }

            DropDown {
                id: reason

                objectName: "supportReason"
                Layout.fillWidth: true
                label: dialog.request ? dialog.request.figures.reasonLabel : ""
                radius: Theme.current.fieldRadius
                model: dialog.request ? dialog.request.figures.reasons : []
                currentIndex: dialog.request ? dialog.request.reason : 0
                font: Theme.current.bodyLarge.font
                Accessible.name: dialog.request ? dialog.request.figures.reasonLabel : ""
                onActivated: index => { if (dialog.request) dialog.request.reason = index }
                KeyNavigation.tab: message
            }

            FilledTextArea {
                id: message

                objectName: "supportMessage"
                help: counter.text
                Layout.fillWidth: true
                // Four lines high.
                Layout.preferredHeight: font.pixelSize * 1.5 * 4 + topPadding + bottomPadding
                label: dialog.request ? dialog.request.figures.messageLabel : ""
                text: dialog.request ? dialog.request.message : ""
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: cancelButton
                onTextChanged: {
                    if (!dialog.request)
                        return
                    // The limit: what does not fit is not taken.
                    if (length > dialog.request.messageLimit) {
                        const at = cursorPosition
                        text = text.slice(0, dialog.request.messageLimit)
                        cursorPosition = Math.min(at, length)
                    }
                    dialog.request.message = text
                }
            }

            Text {
                id: counter

                objectName: "supportCounter"
                Layout.alignment: Qt.AlignRight
                text: message.length + "/" + (dialog.request ? dialog.request.messageLimit : 0)
                font: Theme.current.bodySmall.font
                color: Theme.current.onSurfaceVariant
            }
        }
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
                id: cancelButton

                objectName: "supportCancel"
                text: dialog.request ? dialog.request.figures.cancelLabel : ""
                textColor: Theme.current.primaryText
                onClicked: dialog.closeWith("")
                KeyNavigation.tab: sendButton
            }
            FilledButton {
                id: sendButton

                objectName: "supportSend"
                text: dialog.request ? dialog.request.figures.sendLabel : ""
                onClicked: dialog.closeWith("send")
                KeyNavigation.tab: email
            }
        }
    }

    function closeWith(answer) {
        dialog.answer = answer
        dialog.close()
    }

    Component.onCompleted: open()
    onOpened: email.forceActiveFocus()
    onClosed: {
        if (request)
            request.finish(answer)
        destroy()
    }
}
