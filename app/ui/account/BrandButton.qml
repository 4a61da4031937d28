import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import App

// The button of an identity provider: its logo and label on its own colours.
Button {
    FocusRing {
        radius: 17
    }
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()
    id: control

    // A resource path of the logo, drawn logoSize square; tinted with the foreground when asked.
    property string logo
    property real logoSize: 20
    property bool tintLogo: false
    property color backgroundColor: "white"
    property color foregroundColor: "black"
    // Transparent: no border line.
    property color borderColor: "transparent"

    implicitHeight: 50
    topInset: 0
    bottomInset: 0
    leftPadding: 16
    rightPadding: 16
    opacity: enabled ? 1 : 0.5

    // Centred; the label is cut with an ellipsis where the row is too narrow.
    contentItem: RowLayout {
        spacing: 10

        Item {
            Layout.fillWidth: true
        }
        SvgLogo {
            Layout.preferredWidth: control.logoSize
            Layout.preferredHeight: control.logoSize
            source: control.logo
            tint: control.tintLogo ? control.foregroundColor : "transparent"
        }
        Text {
            Layout.maximumWidth: Math.max(0, control.availableWidth - control.logoSize - 10)
            text: control.text
            elide: Text.ElideRight
            font.pixelSize: 16
            font.weight: 600
            color: control.foregroundColor
        }
        Item {
            Layout.fillWidth: true
        }
    }

    background: Rectangle {
        radius: 14
        color: control.down ? Qt.darker(control.backgroundColor, 1.08)
                            : control.hovered ? Qt.darker(control.backgroundColor, 1.03) : control.backgroundColor
        border.width: control.borderColor.a > 0 ? 1 : 0
        border.color: control.borderColor

    }
}
