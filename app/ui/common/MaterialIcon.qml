import QtQuick
import App

// A Material Icons glyph named by its ligature, in one colour, centred in a square box
// (the font's glyphs are one em wide and high). One item: icons are many on every page.
Text {
    property string name
    property real size: 24

    text: name
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    // A picture: what it means is said by the text or control beside it.
    Accessible.ignored: true
    color: Theme.current.bodyText
    font.family: "Material Icons"
    font.pixelSize: size
}
