import QtQuick
import App

// The keyboard focus made visible: a ring in the primary colour around the
// control that has it (by Tab or another key, not by a click).
Rectangle {
    // The item whose focus is shown; its parent by default.
    property var control: parent
    // Controls tell keyboard focus apart (visualFocus); other items show any active focus,
    // unless a control inside them holds it, which shows its own ring.
    readonly property var focused: Window.activeFocusItem
    readonly property bool shown: control !== null && (control.visualFocus !== undefined
                                                       ? control.visualFocus
                                                       : control.activeFocus && !(focused && focused !== control
                                                                                  && focused.visualFocus === true))

    objectName: "focusRing"
    x: -3
    y: -3
    width: control ? control.width + 6 : 0
    height: control ? control.height + 6 : 0
    z: 100
    radius: 12
    color: "transparent"
    border.width: 2
    border.color: Theme.current.primary
    visible: shown
}
