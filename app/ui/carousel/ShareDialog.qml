import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Layouts
import App

// The desktop's share sheet: the text to share and a button that copies it.
Dialog {
    id: dialog

    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(440, parent ? parent.width - 48 : 440)
    modal: true
    // A popup sits in the window's overlay, outside the root view's style.
    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.accent: Theme.current.primary
    Material.primary: Theme.current.primary

    T.Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.54)
    }
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onClosed: SharePanel.close()
    Component.onCompleted: if (SharePanel.open) open()
    // Gone with its page while shown (the carousel left the page, the burn went): the
    // panel ends too, or the next share page would open it again by itself.
    Component.onDestruction: SharePanel.close()

    Connections {
        target: SharePanel

        function onOpenChanged() {
            if (SharePanel.open)
                dialog.open()
            else
                dialog.close()
        }
    }

    background: Rectangle {
        color: Theme.current.surface
        radius: 28
        border.width: Theme.current.cardBorderWidth
        border.color: Theme.current.cardBorder
    }

    contentItem: ColumnLayout {
        spacing: 16

        Text {
            objectName: "shareText"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            Layout.preferredWidth: 360
            wrapMode: Text.WordWrap
            text: SharePanel.text
            textFormat: Text.PlainText
            font: Theme.current.bodyLarge.font
            color: Theme.current.bodyText
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8

            TextButton {
                textColor: Theme.current.primaryText
                objectName: "shareClose"
                text: SharePanel.closeLabel
                onClicked: dialog.close()
            }
            FilledButton {
                id: copyButton

                objectName: "copyButton"
                leftPadding: 24
                iconName: SharePanel.copied ? "done" : "content_copy"
                Accessible.name: SharePanel.copyLabel
                onClicked: SharePanel.copy()

                HoverTip {
                    control: copyButton
                    text: SharePanel.copyLabel
                }
            }
        }
    }
}
