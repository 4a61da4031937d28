import QtQuick
import QtQuick.Controls.Material
import App

// The outlined button: a thin outline, a bold label in the primary colour and
// an optional leading icon (a ligature name).
Button {
    id: control

    property string iconName

    readonly property color contentColor: enabled ? Theme.current.outlinedButtonLabel.color
                                                  : Qt.alpha(Theme.current.bodyText, 0.38)

    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0
    topPadding: 0
    bottomPadding: 0
    leftPadding: iconName.length > 0 ? 16 : 24
    rightPadding: 24

    // Enter presses a focused button, as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        radius: Theme.current.buttonRadius + 3
    }

    font: Theme.current.outlinedButtonLabel.font

    contentItem: Item {
        implicitWidth: row.implicitWidth
        implicitHeight: row.implicitHeight

        Row {
            id: row
            anchors.centerIn: parent
            spacing: 8

            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.iconName.length > 0
                name: control.iconName
                size: 18
                color: control.contentColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: control.text
                font: control.font
                color: control.contentColor
            }
        }
    }

    background: Rectangle {
        implicitWidth: Theme.current.outlinedButtonMinWidth
        implicitHeight: Theme.current.outlinedButtonMinHeight
        radius: Theme.current.buttonRadius
        color: "transparent"
        border.width: 1
        border.color: control.enabled ? Theme.current.outline : Qt.alpha(Theme.current.bodyText, 0.12)

        Highlight {
            control: control
            tint: Theme.current.primary
        }
    }
}
