import QtQuick
import QtQuick.Controls.Material
import App

// The filled button in the primary colour, with an optional leading icon (a ligature name).
Button {
    id: control

    property string iconName

    readonly property color contentColor: enabled ? Theme.current.onPrimary
                                                  : Qt.alpha(Theme.current.bodyText, 0.38)

    topInset: 4
    bottomInset: 4
    leftInset: 0
    rightInset: 0
    topPadding: 4
    bottomPadding: 4
    leftPadding: iconName.length > 0 ? 16 : 24
    rightPadding: 24

    // Enter presses a focused button, as Space does.
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        radius: Theme.current.buttonRadius + 3
    }

    font: Theme.current.labelLarge.font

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
        implicitWidth: Theme.current.filledButtonMinWidth
        implicitHeight: Theme.current.filledButtonMinHeight
        radius: Theme.current.buttonRadius
        color: control.enabled ? Theme.current.primary : Qt.alpha(Theme.current.bodyText, 0.12)

        Highlight {
            control: control
            tint: Theme.current.onPrimary
        }
    }
}
