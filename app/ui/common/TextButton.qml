import QtQuick
import QtQuick.Controls.Material
import App

// A button that is its label alone, with its own highlight behind the label.
// Texts that must keep the brand red pass it with `fill` set to the light
// background on which that red reads in both themes.
Button {
    id: control

    property color textColor: Theme.current.primaryText
    property color fill: "transparent"

    flat: true
    topInset: 4
    bottomInset: 4
    leftPadding: 12
    rightPadding: 12
    font: Theme.current.labelLarge.font

    // Enter presses a focused button, as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        radius: Theme.current.buttonRadius + 3
    }

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.enabled ? control.textColor : Qt.alpha(Theme.current.bodyText, 0.38)
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 48
        implicitHeight: 40
        radius: Theme.current.buttonRadius
        color: control.fill

        Highlight {
            control: control
            tint: control.textColor
        }
    }
}
