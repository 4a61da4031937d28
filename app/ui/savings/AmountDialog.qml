import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Layouts
import App

// Asks for one amount. `answered` tells whether it was confirmed, and the text typed.
Dialog {
    id: dialog

    property string amountLabel
    property string cancelText
    property string confirmText
    property bool confirmed: false

    signal answered(bool confirmed, string text)

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(360, parent ? parent.width - 48 : 360)
    modal: true
    // A popup sits in the window's overlay, outside the root view's style.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.current.primary
    Material.primary: Theme.current.primary

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.54)
    }
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    onAboutToShow: {
        confirmed = false
        field.text = ""
    }
    onOpened: field.forceActiveFocus()
    onAccepted: confirmed = true
    onClosed: answered(confirmed, field.text)

    background: Rectangle {
        color: Theme.current.surface
        radius: 28
        border.width: Theme.current.cardBorderWidth
        border.color: Theme.current.cardBorder
    }

    header: Label {
        padding: 24
        bottomPadding: 8
        text: dialog.title
        font: Theme.current.headlineSmall.font
        color: Theme.current.headlineSmall.color
        wrapMode: Text.WordWrap
    }

    contentItem: FilledTextField {
        id: field

        objectName: "amountField"
        label: dialog.amountLabel
        inputMethodHints: Qt.ImhFormattedNumbersOnly
        onAccepted: dialog.accept()
    }

    footer: RowLayout {
        spacing: 8

        Item { Layout.fillWidth: true }
        TextButton {
            objectName: "amountCancel"
            // The same bottom margin as the filled button, so that both sit on one line.
            Layout.bottomMargin: 16
            textColor: Theme.current.primaryText
            text: dialog.cancelText
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "amountConfirm"
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
            text: dialog.confirmText
            onClicked: dialog.accept()
        }
    }
}
