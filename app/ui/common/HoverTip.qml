import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import App

// A tooltip on the theme's surface, shown after a short hover over its
// control (the style's own is grey in both themes).
ToolTip {
    id: tip

    required property T.Control control

    objectName: "hoverTip"
    parent: control
    visible: control !== null && control.hovered && text.length > 0
    delay: 500
    background: PopupSurface {}
    contentItem: Text {
        text: tip.text
        font: tip.font
        wrapMode: Text.Wrap
        color: Theme.current.bodyText
    }
}
