import QtQuick
import QtQuick.Layouts
import App

// Shown in place of the burn and the insights while there is no expense: a
// zero burn and the invitation to add the first expense.
Card {
    id: card

    property ExpenseEditorViewModel editor

    padding: 28

    readonly property EmptyBurnViewModel viewModel: EmptyBurnViewModel {
        id: vm
    }

    contentItem: ColumnLayout {
        spacing: 12

        GradientIcon {
            Layout.alignment: Qt.AlignHCenter
            name: "local_fire_department"
            size: 64
        }
        Text {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.youBurn
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.current.titleMedium.font
            color: Theme.current.bodyText
        }
        FireNumber {
            objectName: "zeroBurn"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.fillWidth: true
            text: vm.figures.zero
            size: 64
        }
        Text {
            // Wraps inside the card rather than running past its edge.
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.perDay
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.current.titleMedium.font
            color: Theme.current.bodyText
        }
        Text {
            Layout.fillWidth: true
            Layout.topMargin: 4
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: vm.figures.invitation
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            font: Theme.current.bodyMedium.font
            color: Theme.current.onSurfaceVariant
        }
        FilledButton {
            objectName: "addFirstExpenseButton"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 8
            iconName: "add"
            text: vm.figures.addFirst
            onClicked: if (card.editor) card.editor.add()
        }
    }
}
