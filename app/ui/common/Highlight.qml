import QtQuick
import App

// The hover, press and keyboard-focus highlight of a control: a plain tinted
// shape over its background. The style's own (ripples) is a custom scene-graph
// node that the software scene graph places at the window's corner.
Rectangle {
    id: layer

    // The control whose state is shown; the parent of its background by default.
    property var control: parent && parent.parent ? parent.parent : null
    property color tint: Theme.current.bodyText
    // Delegates in a list also show the entry that the keyboard has reached.
    property bool highlighted: false

    readonly property real strength: !control || !control.enabled ? 0
                                     : control.down ? Theme.current.pressLayer
                                     : control.visualFocus || highlighted ? Theme.current.focusLayer
                                     : control.hovered ? Theme.current.hoverLayer : 0

    objectName: "highlight"
    anchors.fill: parent
    // Takes the corners of the background it lies on (a Rectangle's; an item has none).
    property var shape: parent
    radius: shape && shape.radius !== undefined ? shape.radius : 0
    color: Qt.alpha(tint, strength)
    visible: strength > 0
}
