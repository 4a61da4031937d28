import QtQuick
import QtQuick.Controls.Material
import App

// A reminder's switch. The style's own handle is drawn with a shadow effect that
// the software scene graph leaves out, so the track and handle are plain shapes.
Switch {
    id: control

    padding: 4
    // The style counts the indicator into its label's width, and there is no label.
    implicitWidth: implicitIndicatorWidth + leftPadding + rightPadding
    implicitHeight: implicitIndicatorHeight + topPadding + bottomPadding

    FocusRing {
        radius: height / 2
    }

    indicator: Rectangle {
        implicitWidth: 44
        implicitHeight: 24
        x: control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.current.primary : "transparent"
        border.width: control.checked ? 0 : 2
        border.color: Theme.current.outline
        opacity: control.enabled ? 1 : 0.38

        Rectangle {
            objectName: "switchHandle"
            readonly property real inset: control.checked ? 4 : 6

            width: parent.height - 2 * inset
            height: width
            radius: width / 2
            x: control.checked ? parent.width - width - inset : inset
            y: inset
            color: control.checked ? Theme.current.onPrimary : Theme.current.outline
            scale: control.down ? 1.1 : 1

            Behavior on x {
                NumberAnimation {
                    duration: 120
                    easing.type: Easing.OutCubic
                }
            }
        }
    }

    contentItem: Item {}
}
