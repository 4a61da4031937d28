import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import App

// Where the data lives; while it lives on this device only, the action that
// backs it up by signing in.
RowLayout {
    id: line

    spacing: 6

    readonly property SyncLineViewModel viewModel: SyncLineViewModel {
        id: vm
    }

    MaterialIcon {
        name: vm.figures.icon
        size: 16
        color: vm.figures.live ? "#4CAF50" : Theme.current.bodySmall.color
    }
    Text {
        objectName: "syncText"
        Accessible.role: Accessible.StaticText
        Accessible.name: text
        Layout.fillWidth: true
        text: vm.figures.text
        wrapMode: Text.WordWrap
        font: Theme.current.bodySmall.font
        color: Theme.current.bodySmall.color
    }
    TextButton {
        id: action

        objectName: "backUpButton"
        visible: vm.figures.action.length > 0
        text: vm.figures.action
        textColor: Theme.brandRed
        fill: Theme.current.brandTextFill
        topInset: 0
        bottomInset: 0
        topPadding: 4
        bottomPadding: 4
        leftPadding: 8
        rightPadding: 8
        implicitHeight: 32
        onClicked: vm.backUp()

        contentItem: Text {
            text: action.text
            font.pixelSize: Theme.current.labelLarge.size
            font.weight: Font.Bold
            color: Theme.brandRed
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
    }
}
