import QtQuick
import App

// The surface of a drop-down list or a menu, with a soft shadow made of plain
// rectangles: drawn alike by the OpenGL and the software scene graph (the
// style's own surface is a shader effect, which the software one cannot draw).
Rectangle {
    id: surface

    implicitWidth: 200
    implicitHeight: 48
    radius: 4
    color: Theme.current.surface
    border.width: 1
    border.color: Theme.current.cardBorder

    Repeater {
        model: 4

        Rectangle {
            required property int index

            z: -1
            x: -(index + 1)
            y: 2 - index
            width: surface.width + 2 * (index + 1)
            height: surface.height + 2 * (index + 1)
            radius: surface.radius + index + 1
            color: Qt.rgba(0, 0, 0, 0.07 - 0.015 * index)
        }
    }
}
