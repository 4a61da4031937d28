import QtQuick
import QtQuick.Layouts
import App

// The burn per day in everyday items, a new item every four seconds, and the
// hours of work it takes.
Item {
    readonly property RealityViewModel viewModel: RealityViewModel {
        id: vm
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        CarouselMutedText {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.intro
        }
        GradientIcon {
            Layout.alignment: Qt.AlignHCenter
            name: vm.icon
            size: 56
        }
        FireNumber {
            Layout.fillWidth: true
            text: vm.count
            size: 64
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.itemText
            font: Theme.current.titleMedium.font
            color: Theme.current.titleMedium.color
        }
        CarouselMutedText {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.couldBuy
        }
        CarouselDivider {
            Layout.fillWidth: true
            Layout.topMargin: 6
            Layout.bottomMargin: 6
        }
        CarouselMutedText {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.workNeeded
        }
        Text {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.workHours
            font.pixelSize: 26
            font.weight: Font.Black
            color: Theme.current.bodyText
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.breakEven
            font.pixelSize: 12
            color: Theme.current.bodyText
        }

        Item { Layout.fillHeight: true; Layout.minimumHeight: 4 }

        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.quote
            font.pixelSize: Theme.current.bodyMedium.size
            font.italic: true
            color: Theme.current.bodyText
        }
    }
}
