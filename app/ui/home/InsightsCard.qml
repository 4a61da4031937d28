import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import App

// How many days the savings cover, the change against last month, and the
// "is it worth it?" calculator.
Card {
    id: card

    readonly property InsightsCardViewModel viewModel: InsightsCardViewModel {
        id: vm

        // The dialogs' files load when first asked for, not with the page.
        onSavingsDialogRequested: dialog => Qt.createComponent("SavingsDialog.qml").createObject(card, { request: dialog })
        onWorthItDialogRequested: dialog => Qt.createComponent("WorthItDialog.qml").createObject(card, { request: dialog })
    }

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            MaterialIcon {
                name: "beach_access"
                size: 24
                color: Theme.brandOrange
            }
            Text {
                Layout.fillWidth: true
                text: vm.figures.freedomTitle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                elide: Text.ElideRight
                font.pixelSize: Theme.current.titleMedium.size
                font.weight: Font.ExtraBold
                color: Theme.current.bodyText
            }
            IconButton {
                id: editButton

                objectName: "editSavingsButton"
                visible: vm.figures.hasDays
                implicitWidth: 40
                implicitHeight: 40
                text: "edit"
                font.family: "Material Icons"
                font.pixelSize: 20
                font.capitalization: Font.MixedCase
                Accessible.name: vm.figures.editTip
                HoverTip {
                    control: editButton
                    text: vm.figures.editTip
                }
                onClicked: vm.editSavings()
            }
        }

        Text {
            visible: !vm.figures.hasDays
            Layout.fillWidth: true
            text: vm.figures.prompt
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.WordWrap
            font: Theme.current.bodyMedium.font
            color: Theme.current.onSurfaceVariant
        }
        OutlinedButton {
            objectName: "setSavingsButton"
            visible: !vm.figures.hasDays
            iconName: "savings"
            text: vm.figures.setLabel
            onClicked: vm.editSavings()
        }

        FireNumber {
            objectName: "freedomDays"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: vm.figures.hasDays
            Layout.fillWidth: true
            Layout.maximumWidth: implicitWidth
            text: vm.figures.days
            size: 40
        }
        Text {
            objectName: "freedomUntil"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            visible: vm.figures.hasDays && vm.figures.until.length > 0
            Layout.fillWidth: true
            text: vm.figures.until
            wrapMode: Text.WordWrap
            font: Theme.current.bodyMedium.font
            color: Theme.current.bodyText
        }
        Text {
            visible: vm.figures.hasDays
            Layout.fillWidth: true
            text: vm.figures.hint
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.WordWrap
            font: Theme.current.bodySmall.font
            color: Theme.current.onSurfaceVariant
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4
            implicitHeight: 1
            color: Theme.current.cardBorder
        }

        // The trend and the worth-it button side by side where both fit, else one above the other.
        GridLayout {
            Layout.fillWidth: true
            columns: trend.implicitWidth + worth.implicitWidth + columnSpacing <= width ? 2 : 1
            columnSpacing: 8
            rowSpacing: 4

            // Icon, text and chevron: one tap target that opens the history.
            ItemDelegate {
                FocusRing {}
                // Reached by Tab like every other control.
                focusPolicy: Qt.StrongFocus
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()

                id: trend

                objectName: "trendRow"
                Accessible.name: vm.figures.trendText
                Layout.fillWidth: true
                leftPadding: 8
                rightPadding: 4
                topPadding: 8
                bottomPadding: 8
                onClicked: vm.openHistory()

                background: Rectangle {
                    radius: 10
                    color: trend.down ? Qt.alpha(Theme.current.bodyText, 0.08)
                                      : trend.hovered ? Qt.alpha(Theme.current.bodyText, 0.04) : "transparent"
                }

                contentItem: RowLayout {
                    spacing: 8

                    MaterialIcon {
                        objectName: "trendIcon"
                        name: vm.figures.trendIcon
                        size: 22
                        color: vm.figures.trendTinted ? vm.figures.trendColor : Theme.current.bodyText
                    }
                    Text {
                        objectName: "trendText"
                        Layout.fillWidth: true
                        text: vm.figures.trendText
                        wrapMode: Text.Wrap
                        font.pixelSize: Theme.current.bodyMedium.size
                        font.weight: Font.DemiBold
                        color: Theme.current.bodyText
                    }
                    MaterialIcon {
                        name: "chevron_right"
                        size: 20
                        color: Theme.current.onSurfaceVariant
                    }
                }
            }

            TextButton {
                id: worth

                objectName: "worthItButton"
                Accessible.name: vm.figures.worthItLabel
                leftPadding: 12
                rightPadding: 12
                onClicked: vm.worthIt()

                contentItem: RowLayout {
                    spacing: 6

                    MaterialIcon {
                        name: "price_check"
                        size: 18
                        color: Theme.current.primaryText
                    }
                    Text {
                        text: vm.figures.worthItLabel
                        font: Theme.current.labelLarge.font
                        color: Theme.current.primaryText
                    }
                }
            }
        }
    }
}
