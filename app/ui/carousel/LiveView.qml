import QtQuick
import QtQuick.Layouts
import App

// The money burnt since the page came into view, ten times a second.
Item {
    readonly property LiveViewModel viewModel: LiveViewModel {
        id: vm
    }

    ColumnLayout {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 10

        CarouselTitle {
            Layout.fillWidth: true
            icon: "local_fire_department"
            text: vm.figures.title
        }
        FireNumber {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: vm.figures.amount
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            size: 56
        }
        CarouselMutedText {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.elapsed
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 8
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.evaporating
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.current.bodyMedium.size
            font.italic: true
            color: Theme.current.bodyText
        }
    }
}
