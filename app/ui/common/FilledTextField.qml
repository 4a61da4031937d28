import QtQuick
import QtQuick.Controls.Material
import App

// The filled text field: a rounded fill without a border line, a label that
// moves up while the field is in use, and an optional prefix and suffix shown
// beside the text while the label is up.
TextField {
    id: field

    property string label
    property string prefix
    property string suffix
    // The help or counter line under the field, read after its name.
    property string help

    readonly property bool labelUp: activeFocus || text.length > 0 || preeditText.length > 0
    readonly property bool affixesShown: labelUp || label.length === 0

    implicitHeight: 56
    topPadding: label.length > 0 ? 24 : 16
    bottomPadding: label.length > 0 ? 8 : 16
    leftPadding: 16 + (prefix.length > 0 && affixesShown ? prefixText.implicitWidth : 0)
    rightPadding: 16 + (suffix.length > 0 && affixesShown ? suffixText.implicitWidth : 0)
    verticalAlignment: TextInput.AlignVCenter

    color: Theme.current.bodyText
    selectionColor: Qt.alpha(Theme.current.primary, 0.4)
    placeholderTextColor: Theme.current.onSurfaceVariant
    font: Theme.current.bodyLarge.font
    // Set after the field's own, which the toolkit gives once the field is complete (none for
    // a password field, the placeholder as description).
    Binding {
        target: field
        property: "Accessible.name"
        value: field.label
        when: field.label.length > 0
        delayed: true
    }
    Binding {
        target: field
        property: "Accessible.description"
        value: field.help.length > 0 ? field.help : (field.prefix + " " + field.suffix).trim()
        delayed: true
    }

    Text {
        id: prefixText
        x: 16
        y: field.topPadding
        height: field.height - field.topPadding - field.bottomPadding
        verticalAlignment: Text.AlignVCenter
        visible: field.prefix.length > 0 && field.affixesShown
        text: field.prefix
        font: field.font
        color: Theme.current.onSurfaceVariant
    }

    Text {
        id: suffixText
        x: field.width - 16 - implicitWidth
        y: field.topPadding
        height: field.height - field.topPadding - field.bottomPadding
        verticalAlignment: Text.AlignVCenter
        visible: field.suffix.length > 0 && field.affixesShown
        text: field.suffix
        font: field.font
        color: Theme.current.onSurfaceVariant
    }

    background: Rectangle {
        implicitWidth: 200
        implicitHeight: 56
        radius: Theme.current.fieldRadius
        color: Theme.current.fieldFill

        Text {
            x: 16
            y: field.labelUp ? 8 : (parent.height - height) / 2
            visible: field.label.length > 0
            text: field.label
            font.pixelSize: field.labelUp ? Theme.current.bodySmall.size : Theme.current.bodyLarge.size
            color: field.activeFocus ? Theme.current.primaryText : Theme.current.onSurfaceVariant

            Behavior on y { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
        }
    }
}
