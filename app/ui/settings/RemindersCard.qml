import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import App

// The five reminder switches; the evening row's time opens the time picker.
Card {
    id: card

    signal snackBarRequested(string text)

    padding: 4

    readonly property RemindersCardViewModel viewModel: RemindersCardViewModel {
        id: vm

        onSnackBarRequested: text => card.snackBarRequested(text)
        onTimePickerRequested: picker => pickerComponent.createObject(card, { request: picker })
    }

    contentItem: ColumnLayout {
        spacing: 0

        Repeater {
            // A fixed count, so that the rows stay (with their focus) when the values change.
            model: 5

            delegate: SettingsTile {
                id: row

                required property int index
                readonly property var entry: vm.rows[index] || ({})
                readonly property bool evening: entry.timeText !== undefined

                objectName: "reminder_" + index
                // The switch (and the evening time) take the focus.
                focusPolicy: Qt.NoFocus
                iconName: entry.icon || ""
                title: entry.title || ""
                subtitle: entry.subtitle || ""
                subtitleItem: evening ? eveningSubtitle : null
                onClicked: vm.toggle(index, !entry.on)

                trailing: Component {
                    ReminderSwitch {
                        objectName: "reminderSwitch_" + row.index
                        checked: row.entry.on === true
                        Accessible.name: row.title
                        Accessible.description: row.evening ? row.entry.before + row.entry.timeText + row.entry.after
                                                            : row.subtitle
                        onToggled: {
                            vm.toggle(row.index, checked)
                            checked = Qt.binding(() => row.entry.on === true)
                        }
                    }
                }

                Component {
                    id: eveningSubtitle

                    Text {
                        text: row.entry.before + "<u>" + row.entry.timeText + "</u>" + row.entry.after
                        textFormat: Text.StyledText
                        wrapMode: Text.Wrap
                        font: Theme.current.bodyMedium.font
                        color: Theme.current.onSurfaceVariant

                        MouseArea {
                            objectName: "eveningTime"
                            // The subtitle is the picker's target; the rest of the row flips the switch.
                            anchors.fill: parent
                            cursorShape: Qt.PointingHandCursor
                            // Reached by Tab after its row, and opened by Enter or Space.
                            activeFocusOnTab: true
                            Accessible.role: Accessible.Button
                            Accessible.name: row.entry.timeText
                            Keys.onReturnPressed: vm.pickEveningTime()
                            Keys.onEnterPressed: vm.pickEveningTime()
                            Keys.onSpacePressed: vm.pickEveningTime()
                            onClicked: vm.pickEveningTime()

                            FocusRing {
                                radius: 4
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: pickerComponent

        TimePickerDialog {}
    }
}
