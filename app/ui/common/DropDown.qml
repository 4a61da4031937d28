import QtQuick
import QtQuick.Controls.Material
import App

// The program's drop-down list, which every drop-down uses: a filled field with
// an optional small label, the focus ring, and a list on the popup surface
// whose entries draw their own highlight. The style's list surface is a shader
// effect that the software scene graph leaves out.
ComboBox {
    id: control

    // The small text above the value; none keeps the field compact.
    property string label
    property real radius: 12

    implicitHeight: label.length > 0 ? 56 : 40
    topInset: 0
    bottomInset: 0
    font: Theme.current.bodyMedium.font
    Material.foreground: Theme.current.bodyText

    FocusRing {
        radius: control.radius + 3
    }

    // The style's arrow is a tinted picture (its file, its image reader and a copy per
    // colour); the icon font draws the same Material arrow.
    indicator: MaterialIcon {
        x: control.mirrored ? control.padding : control.width - width - control.padding
        y: control.topPadding + (control.availableHeight - height) / 2
        name: "arrow_drop_down"
        size: 24
        color: control.enabled ? control.Material.foreground : control.Material.hintTextColor
    }

    contentItem: Text {
        // The control's own right padding already leaves room for the indicator.
        leftPadding: control.label.length > 0 ? 16 : 12
        topPadding: control.label.length > 0 ? 18 : 0
        rightPadding: 1
        verticalAlignment: Text.AlignVCenter
        text: control.displayText
        // The value, read after the list's name.
        Accessible.role: Accessible.StaticText
        elide: Text.ElideRight
        font: control.font
        color: Theme.current.bodyText
    }
    // The value shown, read inside the list: set after the toolkit's own name for it.
    Binding {
        target: control.contentItem
        property: "Accessible.name"
        delayed: true
        value: control.displayText
    }

    background: Rectangle {
        radius: control.radius
        color: Theme.current.fieldFill

        Text {
            x: 16
            y: 8
            visible: control.label.length > 0
            text: control.label
            font: Theme.current.bodySmall.font
            color: control.activeFocus ? Theme.current.primaryText : Theme.current.onSurfaceVariant
        }
        Highlight {
            control: control
        }
    }

    delegate: ItemDelegate {
        id: entry

        required property int index
        required property string modelData
        readonly property bool selected: control.currentIndex === index

        objectName: "dropDownEntry"
        width: ListView.view ? ListView.view.width : implicitWidth
        implicitHeight: 40
        leftPadding: 16
        rightPadding: 16
        text: modelData
        hoverEnabled: control.hoverEnabled

        contentItem: Text {
            text: entry.text
            elide: Text.ElideRight
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: control.font.pixelSize
            font.weight: entry.selected ? Font.Bold : Font.Normal
            color: entry.selected ? Theme.current.primaryText : Theme.current.bodyText
        }
        background: Rectangle {
            color: entry.selected ? Theme.current.selectedFill : "transparent"

            Highlight {
                control: entry
                highlighted: control.highlightedIndex === entry.index
            }
        }
    }

    popup.background: PopupSurface {}
}
