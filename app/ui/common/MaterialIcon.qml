import QtQuick
import App

// A Material Icons glyph named by its ligature, in one colour, in a square box.
Item {
    id: icon

    property string name
    property real size: 24
    property color color: Theme.current.bodyText

    implicitWidth: size
    implicitHeight: size

    Text {
        anchors.centerIn: parent
        text: icon.name
        // A picture: what it means is said by the text or control beside it.
        Accessible.ignored: true
        color: icon.color
        font.family: "Material Icons"
        font.pixelSize: icon.size
    }
}
