import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Layouts
import App

// A price in the user's own burn: days and hours of it. Opens itself for its
// request and goes when closed.
Dialog {
    id: dialog

    property WorthItDialogViewModel request

    objectName: "worthItDialog"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 420, 420)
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

    contentItem: ColumnLayout {
        spacing: 16

        Text {
            Layout.fillWidth: true
            text: dialog.request ? dialog.request.figures.hint : ""
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.WordWrap
            font: Theme.current.bodyMedium.font
            color: Theme.current.onSurfaceVariant
        }
        FilledTextField {
            id: field

            objectName: "priceField"
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            label: dialog.request ? dialog.request.figures.priceLabel : ""
            prefix: dialog.request ? dialog.request.figures.prefix : ""
            suffix: dialog.request ? dialog.request.figures.suffix : ""
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            focus: true
            onTextChanged: if (dialog.request) dialog.request.price = text
        }
        Text {
            objectName: "worthNoBurn"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: dialog.request && dialog.request.result === WorthItDialogViewModel.NoBurn
            Layout.fillWidth: true
            text: dialog.request ? dialog.request.figures.noBurn : ""
            wrapMode: Text.WordWrap
            font: Theme.current.bodyMedium.font
            color: Theme.current.bodyText
        }
        ColumnLayout {
            visible: dialog.request && dialog.request.result === WorthItDialogViewModel.Figures
            Layout.fillWidth: true
            spacing: 4

            FireNumber {
                objectName: "worthDays"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                text: dialog.request ? dialog.request.figures.days : ""
                size: 26
            }
            // A long figure wraps inside the dialog; the big one above shrinks instead.
            Text {
                objectName: "worthHours"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                Layout.preferredWidth: 0
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WrapAtWordBoundaryOrAnywhere
                text: dialog.request ? dialog.request.figures.hours : ""
                font: Theme.current.titleMedium.font
                color: Theme.current.bodyText
            }
        }
    }

    footer: Item {
        implicitHeight: close.implicitHeight + 20

        TextButton {
            id: close

            objectName: "worthItClose"
            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            text: dialog.request ? dialog.request.figures.closeLabel : ""
            textColor: Theme.current.primaryText
            onClicked: dialog.close()
        }
    }

    Component.onCompleted: open()
    onOpened: field.forceActiveFocus()
    onClosed: {
        if (request)
            request.finish("")
        destroy()
    }
}
