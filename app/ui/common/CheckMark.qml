import QtQuick
import QtQuick.Controls.Material
import App

// A check box drawn in plain shapes (the style's carries a ripple that the
// software scene graph misplaces); its row shows the hover and focus.
CheckBox {
    id: control

    padding: 0
    // The style counts the indicator into its label's width, and there is no label.
    implicitWidth: implicitIndicatorWidth + leftPadding + rightPadding
    implicitHeight: implicitIndicatorHeight + topPadding + bottomPadding

    indicator: Rectangle {
        implicitWidth: 18
        implicitHeight: 18
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: 2
        color: control.checked ? Theme.current.primary : "transparent"
        border.width: control.checked ? 0 : 2
        border.color: Theme.current.onSurfaceVariant

        MaterialIcon {
            anchors.centerIn: parent
            visible: control.checked
            name: "check"
            size: 16
            color: Theme.current.onPrimary
        }
    }
    contentItem: Item {}
}
