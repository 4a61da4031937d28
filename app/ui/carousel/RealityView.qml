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
            text: vm.figures.intro
        }
        GradientIcon {
            Layout.alignment: Qt.AlignHCenter
            name: vm.figures.icon
            size: 56
        }
        FireNumber {
            Layout.fillWidth: true
            text: vm.figures.count
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            size: 64
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.item
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.current.titleMedium.font
            color: Theme.current.titleMedium.color
        }
        CarouselMutedText {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.couldBuy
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
            text: vm.figures.workNeeded
        }
        Text {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.workHours
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: 26
            font.weight: Font.Black
            color: Theme.current.bodyText
        }
        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.breakEven
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: 12
            color: Theme.current.bodyText
        }

        Item { Layout.fillHeight: true; Layout.minimumHeight: 4 }

        Text {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.quote
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.current.bodyMedium.size
            font.italic: true
            color: Theme.current.bodyText
        }
    }
}
