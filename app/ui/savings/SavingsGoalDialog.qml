import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Layouts
import App

// Asks for a new goal's name, target and monthly contribution.
Dialog {
    id: dialog

    property string nameLabel
    property string targetLabel
    property string monthlyLabel
    property string cancelText
    property string confirmText
    property bool confirmed: false

    signal answered(bool confirmed, string name, string target, string monthly)

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(400, parent ? parent.width - 48 : 400)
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
        nameField.text = ""
        targetField.text = ""
        monthlyField.text = ""
    }
    onOpened: nameField.forceActiveFocus()
    onAccepted: confirmed = true
    onClosed: answered(confirmed, nameField.text, targetField.text, monthlyField.text)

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

    contentItem: ColumnLayout {
        spacing: 12

        FilledTextField {
            id: nameField

            objectName: "goalNameField"
            Layout.fillWidth: true
            label: dialog.nameLabel
            onAccepted: dialog.accept()
        }
        FilledTextField {
            id: targetField

            objectName: "goalTargetField"
            Layout.fillWidth: true
            label: dialog.targetLabel
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onAccepted: dialog.accept()
        }
        FilledTextField {
            id: monthlyField

            objectName: "goalMonthlyField"
            Layout.fillWidth: true
            label: dialog.monthlyLabel
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onAccepted: dialog.accept()
        }
    }

    footer: RowLayout {
        spacing: 8

        Item { Layout.fillWidth: true }
        TextButton {
            objectName: "goalCancel"
            // The same bottom margin as the filled button, so that both sit on one line.
            Layout.bottomMargin: 16
            textColor: Theme.current.primaryText
            text: dialog.cancelText
            onClicked: dialog.reject()
        }
        FilledButton {
            objectName: "goalConfirm"
            Layout.rightMargin: 24
            Layout.bottomMargin: 16
            text: dialog.confirmText
            onClicked: dialog.accept()
        }
    }
}
