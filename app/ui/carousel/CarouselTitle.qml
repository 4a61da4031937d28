import QtQuick
import App

// A view's heading: its icon in the brand gradient above the caption (given in upper case).
Column {
    id: title

    property string icon
    property string text

    spacing: 6

    GradientIcon {
        anchors.horizontalCenter: parent.horizontalCenter
        name: title.icon
        size: 40
    }

    Text {
        width: title.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: title.text
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        font.pixelSize: Theme.current.labelLarge.size
        font.weight: Font.ExtraBold
        font.letterSpacing: 2
        color: Theme.current.labelLarge.color
    }
}
