import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import App

// The evening time: hours and minutes by keyboard (arrows or typing), wheel
// and click. Opens itself for its request and goes when closed.
Dialog {
    id: dialog

    property TimePickerViewModel request
    property string answer

    objectName: "timePicker"
    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 360)
    modal: true
    // The page dims to black in both themes (the style's own scrim is light grey in the dark one).
    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.54)
    }
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    padding: 24
    topPadding: 24

    background: Rectangle {
        radius: 28
        color: Theme.current.surface
    }

    contentItem: ColumnLayout {
        spacing: 16

        Text {
            objectName: "timePreview"
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            Layout.alignment: Qt.AlignHCenter
            // Follows the fields as they are typed, before they are left.
            text: dialog.request ? dialog.request.previewOf(hours.typed, minutes.typed) : ""
            font.pixelSize: Theme.current.displaySmall.size
            font.weight: Font.Bold
            color: Theme.current.displayText
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 8

            TimeSpin {
                id: hours

                objectName: "hourSpin"
                // The toolkit's own names for the two fields, in English like its OK.
                Accessible.name: "Hour"
                focus: true
                to: 23
                validator: TimeFieldValidator { hour: true }
                value: dialog.request ? dialog.request.hour : 0
                onValueModified: if (dialog.request) dialog.request.hour = value
                textFromValue: (v, locale) => dialog.request ? dialog.request.hourLabel(v) : ""
                valueFromText: (text, locale) => dialog.request ? dialog.request.parseHour(text) : value
                KeyNavigation.tab: minutes
            }
            Text {
                text: ":"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                font.pixelSize: Theme.current.headlineSmall.size
                color: Theme.current.bodyText
            }
            TimeSpin {
                id: minutes

                objectName: "minuteSpin"
                Accessible.name: "Minute"
                to: 59
                validator: TimeFieldValidator { hour: false }
                value: dialog.request ? dialog.request.minute : 0
                onValueModified: if (dialog.request) dialog.request.minute = value
                textFromValue: (v, locale) => dialog.request ? dialog.request.minuteLabel(v) : ""
                valueFromText: (text, locale) => dialog.request ? dialog.request.parseMinute(text) : value
            }
        }
    }

    footer: Item {
        implicitHeight: buttons.implicitHeight + 20

        RowLayout {
            id: buttons

            anchors.right: parent.right
            anchors.rightMargin: 24
            anchors.top: parent.top
            spacing: 8

            Button {
                FocusRing {}
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                objectName: "timeCancel"
                flat: true
                font.capitalization: Font.MixedCase
                text: dialog.request ? dialog.request.cancelLabel : ""
                Material.foreground: Theme.current.primary
                onClicked: dialog.closeWith("")
            }
            FilledButton {
                objectName: "timeOk"
                text: dialog.request ? dialog.request.okLabel : ""
                onClicked: dialog.closeWith("ok")
            }
        }
    }

    // An hour or minute spinner: up and down arrows, the wheel, the two buttons,
    // or a typed value; it wraps around at its ends.
    component TimeSpin: SpinBox {
        // The field's text as typed so far, and whether it is a whole value.
        readonly property string typed: (contentItem as TextInput).text
        readonly property bool complete: (contentItem as TextInput).acceptableInput

        from: 0
        editable: true
        wrap: true
        wheelEnabled: true
        implicitWidth: 150
        font.pixelSize: Theme.current.titleLarge.size
        // A field reached by Tab or on opening is typed over, not appended to.
        onActiveFocusChanged: if (activeFocus) (contentItem as TextInput).selectAll()
        Keys.onReturnPressed: dialog.closeWith("ok")
        Keys.onEnterPressed: dialog.closeWith("ok")
    }

    // "ok" only with a time in both fields: a half-typed one keeps the picker open.
    function closeWith(answer) {
        if (answer === "ok" && !(hours.complete && minutes.complete))
            return
        if (request) {
            request.hour = request.parseHour(hours.typed)
            request.minute = request.parseMinute(minutes.typed)
        }
        dialog.answer = answer
        dialog.close()
    }

    Component.onCompleted: open()
    onOpened: hours.forceActiveFocus()
    onClosed: {
        if (request)
            request.finish(answer)
        destroy()
    }
}
