import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import App

// The savings goals with their progress; goals are added here and money put
// towards them through each row's menu.
Item {
    id: view

    readonly property SavingsViewModel viewModel: SavingsViewModel {
        id: vm

        onAmountAsked: function (title) {
            amountDialog.title = title
            amountDialog.open()
        }
        onGoalAsked: goalDialog.open()
        onSnackBar: function (text) { snackBar.show(text) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        CarouselTitle {
            Layout.fillWidth: true
            icon: "savings"
            text: vm.figures.savingsGoals
        }
        CarouselMutedText {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: vm.figures.trackProgress
        }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            CarouselMutedText {
                anchors.centerIn: parent
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                visible: vm.goals.count === 0
                text: vm.figures.noGoalsYet
            }

            ListView {
                objectName: "goalList"
                anchors.fill: parent
                visible: vm.goals.count > 0
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                spacing: 10
                model: vm.goals

                delegate: RowLayout {
                    id: goalRow

                    required property int index
                    required property string name
                    required property real progress
                    required property string line
                    required property string spoken
                    
                    // One item, read as the row shows it; its menu button stays apart.
                    Accessible.role: Accessible.ListItem
                    Accessible.name: spoken

                    width: ListView.view.width
                    spacing: 4

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6

                        Text {
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            text: goalRow.name
                            font.pixelSize: Theme.current.bodyLarge.size
                            font.weight: Font.Bold
                            color: Theme.current.bodyText
                        }
                        CarouselBar {
                            Layout.fillWidth: true
                            implicitHeight: 8
                            radius: 6
                            color: Theme.brandRed
                            fraction: goalRow.progress
                        }
                        Text {
                            Layout.fillWidth: true
                            wrapMode: Text.WordWrap
                            text: goalRow.line
                            font: Theme.current.bodySmall.font
                            color: Theme.current.onSurfaceVariant
                        }
                    }

                    IconButton {
                        objectName: "goalMenuButton"
                        // The toolkit's own name for a menu button, in English like its other texts.
                        Accessible.name: "Show menu"
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: 40
                        implicitHeight: 40
                        onClicked: menu.open()

                        contentItem: MaterialIcon {
                            name: "more_vert"
                            size: 22
                            color: Theme.current.onSurfaceVariant
                        }

                        Menu {
                            id: menu

                            y: parent.height
                            background: PopupSurface {}

                            MenuEntry {
                                text: vm.figures.addContribution
                                onTriggered: vm.askContribution(goalRow.index)
                            }
                            MenuEntry {
                                text: vm.figures.deleteLabel
                                onTriggered: vm.deleteGoal(goalRow.index)
                            }
                        }
                    }
                }
            }
        }

        OutlinedButton {
            objectName: "addGoalButton"
            Layout.fillWidth: true
            iconName: "add"
            text: vm.figures.addGoal
            onClicked: vm.addGoal()
        }
    }

    AmountDialog {
        id: amountDialog

        amountLabel: vm.figures.amount
        cancelText: vm.figures.cancel
        confirmText: vm.figures.add
        onAnswered: function (confirmed, text) { vm.answerAmount(confirmed, text) }
    }

    SavingsGoalDialog {
        id: goalDialog

        title: vm.figures.addSavingsGoal
        nameLabel: vm.figures.goalName
        targetLabel: vm.figures.targetAmount
        monthlyLabel: vm.figures.monthlyContribution
        cancelText: vm.figures.cancel
        confirmText: vm.figures.createGoal
        onAnswered: function (confirmed, name, target, monthly) {
            vm.answerGoal(confirmed, name, target, monthly)
        }
    }

    SavingsSnackBar {
        id: snackBar

        objectName: "savingsSnackBar"
    }
}
