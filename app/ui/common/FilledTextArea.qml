import QtQuick
import QtQuick.Controls.Material
import App

// The filled multi-line field: the one-line field's fill and floating label.
// The label rests on the first line while the field is empty and idle, and
// stands above the text from the moment the field is in use.
TextArea {
    id: area

    property string label
    // The counter or help line under the area, read after its name.
    property string help

    readonly property bool labelUp: activeFocus || length > 0 || preeditText.length > 0

    wrapMode: TextEdit.Wrap
    leftPadding: 16
    rightPadding: 16
    // Room above the first line for the raised label.
    topPadding: label.length > 0 ? 28 : 14
    bottomPadding: 14
    font: Theme.current.bodyLarge.font
    color: Theme.current.bodyText
    placeholderTextColor: Theme.current.onSurfaceVariant

    // Bound once the area is complete: the toolkit describes an area by its placeholder then.
    Component.onCompleted: {
        Accessible.name = Qt.binding(() => area.label)
        Accessible.description = Qt.binding(() => area.help)
    }

    background: Rectangle {
        radius: Theme.current.fieldRadius
        color: Theme.current.fieldFill

        Text {
            x: 16
            y: area.labelUp ? 8 : area.topPadding
            visible: area.label.length > 0
            text: area.label
            font.pixelSize: area.labelUp ? Theme.current.bodySmall.size : Theme.current.bodyLarge.size
            color: area.activeFocus ? Theme.current.primary : Theme.current.onSurfaceVariant

            Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
    }
}
