import QtQuick
import QtQuick.Layouts
import App

// A text about the burn, for the share sheet.
Item {
    readonly property ShareViewModel viewModel: ShareViewModel {
        id: vm
    }

    ColumnLayout {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 16

        CarouselTitle {
            Layout.fillWidth: true
            icon: "ios_share"
            text: vm.figures.title
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.knowYourBurn
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.current.bodyLarge.font
            color: Theme.current.bodyText
        }
        FilledButton {
            objectName: "shareButton"
            Layout.alignment: Qt.AlignHCenter
            iconName: "ios_share"
            text: vm.figures.button
            onClicked: vm.share()
        }
        Text {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.misery
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.current.bodyMedium.size
            font.italic: true
            color: Theme.current.bodyText
        }
    }

    ShareDialog {}
}
