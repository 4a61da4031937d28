import QtQuick
import QtQuick.Controls.Material
import App

// A round button holding one icon (its text is the icon's ligature, or its
// contentItem an icon), with its own highlight inside its circle.
ToolButton {
    id: control

    font.family: "Material Icons"
    font.pixelSize: 24
    font.capitalization: Font.MixedCase

    // Enter presses a focused button, as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        radius: height / 2
    }

    background: Rectangle {
        implicitWidth: 40
        implicitHeight: 40
        radius: Math.min(width, height) / 2
        color: "transparent"

        Highlight {
            control: control
        }
    }
}
