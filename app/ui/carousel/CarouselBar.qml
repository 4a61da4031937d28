import QtQuick
import App

// A horizontal bar filled to a fraction (0 to 1) of its track.
Item {
    id: bar

    property real fraction: 0
    property color color: Theme.brandRed
    property real radius: 6

    implicitWidth: 100
    implicitHeight: 10

    Rectangle {
        anchors.fill: parent
        radius: bar.radius
        color: Qt.alpha(bar.color, 0.14)
    }

    Rectangle {
        width: bar.width * Math.max(0, Math.min(1, bar.fraction))
        height: bar.height
        radius: bar.radius
        color: bar.color
        visible: width > 0
    }
}
