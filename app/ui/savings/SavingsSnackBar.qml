import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import App

// A short message at the bottom of the window that goes away by itself.
Popup {
    id: bar

    property string text

    function show(message) {
        text = message
        open()
        hide.restart()
    }

    parent: T.Overlay.overlay
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height - 24 : 0
    width: Math.min(560, parent ? parent.width - 32 : 560)
    padding: 16
    modal: false
    closePolicy: Popup.CloseOnEscape

    background: Rectangle {
        radius: 4
        color: Theme.current.bodyText
    }

    contentItem: Text {
        text: bar.text
        // Read out as it appears.
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
        wrapMode: Text.WordWrap
        font: Theme.current.bodyMedium.font
        color: Theme.current.background
    }

    Timer {
        id: hide
        interval: 4000
        onTriggered: bar.close()
    }
}
