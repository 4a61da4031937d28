import QtQuick
import QtQuick.Templates as T
import App

// A control's tooltip (HoverTipPopup), made the first time the pointer rests on the
// control: most tooltips are never shown, and a popup costs every page that holds one
// at its start.
QtObject {
    id: hover

    required property T.Control control
    property string text
    // The tooltip, once made.
    property T.ToolTip tip: null

    readonly property Connections watch: Connections {
        target: hover.control

        function onHoveredChanged() {
            if (hover.tip || !hover.control.hovered || hover.text.length === 0)
                return
            hover.tip = Qt.createComponent("HoverTipPopup.qml").createObject(hover.control, {
                control: hover.control,
                text: Qt.binding(() => hover.text)
            })
        }
    }
}
