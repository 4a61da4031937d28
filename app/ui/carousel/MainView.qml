import QtQuick
import QtQuick.Layouts
import App

// The burn per day, with the hour, the week and the month.
Item {
    readonly property MainViewModel viewModel: MainViewModel {
        id: vm
    }

    ColumnLayout {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        spacing: 8

        Text {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.youBurn
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.current.titleMedium.font
            color: Theme.current.titleMedium.color
        }
        FireNumber {
            Layout.fillWidth: true
            text: vm.figures.perDay
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            size: 72
        }
        Text {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.perDayLabel
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.current.titleMedium.font
            color: Theme.current.titleMedium.color
        }
        CarouselDivider {
            Layout.fillWidth: true
            Layout.topMargin: 8
            Layout.bottomMargin: 8
        }

        component FigureRow: RowLayout {
            property string label
            property string value

            Layout.fillWidth: true
            Layout.topMargin: 2
            Layout.bottomMargin: 2

            CarouselMutedText {
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                text: parent.label
            }
            Text {
                Layout.alignment: Qt.AlignBaseline
                text: parent.value
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: 18
                font.weight: Font.ExtraBold
                color: Theme.current.bodyText
            }
        }

        FigureRow {
            label: vm.figures.perHourLabel
            value: vm.figures.perHour
        }
        FigureRow {
            label: vm.figures.perWeekLabel
            value: vm.figures.perWeek
        }
        FigureRow {
            label: vm.figures.totalMonthlyLabel
            value: vm.figures.totalMonthly
        }
    }
}
