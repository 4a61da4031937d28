import QtQuick
import QtQuick.Layouts
import App

// What the hours of sleep cost.
Item {
    readonly property SleepViewModel viewModel: SleepViewModel {
        id: vm
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        CarouselTitle {
            Layout.fillWidth: true
            icon: "bedtime"
            text: vm.figures.title
        }
        FireNumber {
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: vm.figures.cost
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            size: 60
        }
        CarouselMutedText {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.goneEveryNight
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 12
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.perHourLine
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.current.bodyMedium.font
            color: Theme.current.bodyText
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 8
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.rentUnconscious
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font.pixelSize: Theme.current.bodyMedium.size
            font.italic: true
            color: Theme.current.bodyText
        }

        Item { Layout.fillHeight: true; Layout.minimumHeight: 8 }

        CarouselMutedText {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.shareLine
        }
    }
}
