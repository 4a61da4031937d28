import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Layouts
import App

// The evening time: hours and minutes by keyboard (arrows or typing), wheel
// and click. Opens itself for its request and goes when closed.
Dialog {
    id: dialog

    property TimePickerViewModel request
    property string answer

    objectName: "timePicker"
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width - 48 : 360, 360)
    modal: true
    // The page dims to black in both themes (the style's own scrim is light grey in the dark one).
    T.Overlay.modal: Rectangle {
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

            TextButton {
                objectName: "timeCancel"
                text: dialog.request ? dialog.request.cancelLabel : ""
                textColor: Theme.current.primaryText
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
        id: spin

        // The field's text as typed so far, and whether it is a whole value.
        readonly property string typed: (contentItem as TextInput).text
        readonly property bool complete: (contentItem as TextInput).acceptableInput

        up.indicator: SpinStep {
            spin: spin
            raising: true
        }
        down.indicator: SpinStep {
            spin: spin
            raising: false
        }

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

    // A spinner's step button, "+" or "-", with the program's own highlight: the
    // style's ripple is drawn at the window's corner by the software scene graph.
    component SpinStep: Item {
        id: step

        required property SpinBox spin
        required property bool raising
        readonly property bool pressed: raising ? spin.up.pressed : spin.down.pressed
        readonly property bool hovered: raising ? spin.up.hovered : spin.down.hovered
        readonly property color mark: spin.enabled ? spin.Material.foreground : spin.Material.spinBoxDisabledIconColor
        readonly property real strength: !spin.enabled ? 0
                                         : pressed ? Theme.current.pressLayer
                                         : hovered ? Theme.current.hoverLayer
                                         : spin.visualFocus ? Theme.current.focusLayer : 0

        x: raising !== spin.mirrored ? spin.width - width : 0
        implicitWidth: spin.Material.touchTarget
        implicitHeight: spin.Material.touchTarget
        height: spin.height
        width: height

        Rectangle {
            x: step.spin.spacing
            y: step.spin.spacing
            width: parent.width - 2 * step.spin.spacing
            height: parent.height - 2 * step.spin.spacing
            radius: 2
            color: Qt.alpha(Theme.current.bodyText, step.strength)
            visible: step.strength > 0
        }
        Rectangle {
            anchors.centerIn: parent
            width: Math.min(parent.width / 3, parent.height / 3)
            height: 2
            color: step.mark
        }
        Rectangle {
            visible: step.raising
            anchors.centerIn: parent
            width: 2
            height: Math.min(parent.width / 3, parent.height / 3)
            color: step.mark
        }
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
