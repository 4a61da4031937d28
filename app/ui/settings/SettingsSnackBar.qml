import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import App

// A short message at the bottom of the window, gone after four seconds.
Popup {
    id: snack

    property string text

    function show(message) {
        snack.text = message
        hideTimer.restart()
        snack.open()
    }

    objectName: "snackBar"
    parent: T.Overlay.overlay
    z: 10
    modal: false
    focus: false
    closePolicy: Popup.NoAutoClose
    width: Math.min(parent ? parent.width - 32 : 560, 560)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 24 : 0
    padding: 16
    leftPadding: 20
    rightPadding: 20

    background: Rectangle {
        radius: 8
        color: Theme.current.bodyText
    }

    contentItem: Text {
        text: snack.text
        // Read out as it appears.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        wrapMode: Text.WordWrap
        font: Theme.current.bodyMedium.font
        color: Theme.current.background
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
    }

    Timer {
        id: hideTimer
        interval: 4000
        onTriggered: snack.close()
    }
}
