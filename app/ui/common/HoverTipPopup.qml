import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import App

// A tooltip on the theme's surface, as large as its text, shown after a short
// hover over its control beside it, where it covers none of its neighbours
// (the style's own is grey in both themes). Made by HoverTip.
ToolTip {
    id: tip

    required property T.Control control

    objectName: "hoverTip"
    parent: control
    visible: control !== null && control.hovered && text.length > 0
    delay: 500
    margins: 4
    topPadding: 4
    bottomPadding: 4
    leftPadding: 8
    rightPadding: 8
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    font: Theme.current.bodySmall.font

    onAboutToShow: {
        const at = TipPlacement.place(control, implicitWidth, implicitHeight, contentItem.parent)
        x = at.x
        y = at.y
    }

    background: PopupSurface {
        implicitWidth: 0
        implicitHeight: 0
    }
    contentItem: Text {
        text: tip.text
        font: tip.font
        color: Theme.current.bodyText
    }
}
