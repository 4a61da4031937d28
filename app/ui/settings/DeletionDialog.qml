import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Layouts
import App

// The deletion request: what it means, an optional reason, and the two
// answers. Opens itself for its request and goes when closed.
Dialog {
    id: dialog

    property DeletionDialogViewModel request
    property string answer

    objectName: "deletionDialog"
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
        wrapMode: Text.Wrap
        font: Theme.current.headlineSmall.font
        color: Theme.current.displayText
    }

    contentItem: Flickable {
        implicitHeight: content.implicitHeight
        contentHeight: content.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        // Scrolled by the mouse; a screen reader scrolls by what it reads.
        ScrollBar.vertical: ScrollBar { Accessible.ignored: true }

        ColumnLayout {
            id: content

            width: parent.width
            spacing: 14

            Text {
                Layout.fillWidth: true
                text: dialog.request ? dialog.request.figures.body : ""
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                wrapMode: Text.Wrap
                font: Theme.current.bodyMedium.font
                color: Theme.current.bodyText
            }

            FilledTextArea {
                id: reason

                objectName: "deletionReasonField"
                help: counter.text
                Layout.fillWidth: true
                // Three lines high.
                Layout.preferredHeight: font.pixelSize * 1.5 * 3 + topPadding + bottomPadding
                label: dialog.request ? dialog.request.figures.reasonLabel : ""
                focus: true
                KeyNavigation.priority: KeyNavigation.BeforeItem
                KeyNavigation.tab: cancelButton
                onTextChanged: {
                    if (!dialog.request)
                        return
                    if (length > dialog.request.reasonLimit) {
                        const at = cursorPosition
                        text = text.slice(0, dialog.request.reasonLimit)
                        cursorPosition = Math.min(at, length)
                    }
                    dialog.request.reason = text
                }
            }

            Text {
                id: counter

                Layout.alignment: Qt.AlignRight
                Layout.topMargin: -10
                text: reason.length + "/" + (dialog.request ? dialog.request.reasonLimit : 0)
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

                objectName: "deletionCancel"
                text: dialog.request ? dialog.request.figures.cancelLabel : ""
                textColor: Theme.current.primaryText
                onClicked: dialog.closeWith("")
                KeyNavigation.tab: sendButton
            }
            TextButton {
                id: sendButton

                objectName: "deletionSend"
                text: dialog.request ? dialog.request.figures.sendLabel : ""
                // The brand red itself, on a background on which it reads.
                textColor: Theme.brandRed
                fill: Theme.current.brandTextFill
                onClicked: dialog.closeWith("send")
                KeyNavigation.tab: reason
            }
        }
    }

    function closeWith(answer) {
        dialog.answer = answer
        dialog.close()
    }

    Component.onCompleted: open()
    onOpened: reason.forceActiveFocus()
    onClosed: {
        if (request)
            request.finish(answer)
        destroy()
    }
}
