import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Layouts
import App

// The one-time offer of reminders after the first expense. Opens itself for
// its request and goes when closed; a tap outside closes it without an answer.
Dialog {
    id: dialog

    property RemindersOfferViewModel request
    property string answer

    function closeWith(answer) {
        dialog.answer = answer
        dialog.close()
    }

    objectName: "remindersOffer"
    title: request ? request.figures.title : ""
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
    padding: 24
    topPadding: 8

    background: Rectangle {
        radius: 28
        color: Theme.current.surface
    }

    header: ColumnLayout {
        spacing: 16

        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            name: "notifications_active"
            size: 32
            color: Theme.brandOrange
        }
        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.bottomMargin: 8
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: dialog.request ? dialog.request.figures.title : ""
            font: Theme.current.headlineSmall.font
            color: Theme.current.displayText
        }
    }

    contentItem: Text {
        text: dialog.request ? dialog.request.figures.body : ""
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        wrapMode: Text.WordWrap
        font: Theme.current.bodyMedium.font
        color: Theme.current.onSurfaceVariant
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
                objectName: "offerNotNow"
                text: dialog.request ? dialog.request.figures.notNowLabel : ""
                textColor: Theme.current.primaryText
                onClicked: dialog.closeWith("")
            }
            FilledButton {
                objectName: "offerAllow"
                text: dialog.request ? dialog.request.figures.allowLabel : ""
                onClicked: dialog.closeWith("yes")
            }
        }
    }

    Component.onCompleted: open()
    onClosed: {
        if (request)
            request.finish(answer)
        destroy()
    }
}
