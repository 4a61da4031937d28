import QtQuick
import QtQuick.Controls.Material
import App

// An entry of a menu, with its own highlight in place of the style's ripple.
MenuItem {
    id: entry

    font: Theme.current.bodyLarge.font

    contentItem: Text {
        leftPadding: 4
        text: entry.text
        font: entry.font
        elide: Text.ElideRight
        verticalAlignment: Text.AlignVCenter
        color: Theme.current.bodyText
    }
    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 44
        color: "transparent"

        Highlight {
            control: entry
            highlighted: entry.highlighted
        }
    }
}
