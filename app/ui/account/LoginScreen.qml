import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import App

// The sign-in page: e-mail and password (sign in or create an account), the
// reset request, Google and Apple, or on without an account.
Page {
    id: page

    Accessible.name: vm.heading

    readonly property LoginViewModel viewModel: LoginViewModel {
        id: vm

        onSnackBarRequested: text => snackBar.show(text)
    }

    background: Rectangle {
        color: Theme.current.background
    }

    header: ToolBar {
        implicitHeight: 64

        background: Rectangle {
            color: Theme.current.background
        }

        IconButton {
            objectName: "loginBack"
            anchors.left: parent.left
            anchors.leftMargin: 4
            anchors.verticalCenter: parent.verticalCenter

            id: backButton

            readonly property string tip: "Back"

            visible: Router.locations.length > 1
            text: "arrow_back"
            font.family: "Material Icons"
            font.pixelSize: 24
            font.capitalization: Font.MixedCase
            Material.foreground: Theme.current.bodyText
            Accessible.name: tip
            HoverTip {
                control: backButton
                text: backButton.tip
            }
            onClicked: Router.pop()
        }
    }

    Flickable {
        id: list

        objectName: "loginList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(column.implicitHeight + 48, height)
        boundsBehavior: Flickable.StopAtBounds
        // Scrolled by the mouse; a screen reader scrolls by what it reads.
        ScrollBar.vertical: ScrollBar { Accessible.ignored: true }

        // What Tab reaches is scrolled into view, with a margin.
        function reveal(target) {
            let inside = false
            for (let p = target; p && !inside; p = p.parent)
                inside = p === column
            if (!inside)
                return
            const top = target.mapToItem(list.contentItem, 0, 0).y
            const bottom = top + target.height
            const margin = 24
            if (top - margin < contentY)
                contentY = Math.max(0, top - margin)
            else if (bottom + margin > contentY + height)
                contentY = Math.min(contentHeight - height, bottom + margin - height)
        }

        Connections {
            target: list.Window.window
            function onActiveFocusItemChanged() {
                list.reveal(list.Window.activeFocusItem)
            }
        }

        ColumnLayout {
            id: column

            x: (list.width - width) / 2
            y: Math.max(24, (list.height - implicitHeight) / 2)
            width: Math.min(list.width - 48, 420)
            spacing: 12

            GradientIcon {
                Layout.alignment: Qt.AlignHCenter
                name: "local_fire_department"
                size: 56
            }

            Text {
                objectName: "loginHeading"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                text: vm.heading
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font.pixelSize: Theme.current.headlineSmall.size
                font.weight: Font.Black
                color: Theme.current.displayText
            }
            Text {
                Layout.fillWidth: true
                Layout.bottomMargin: 12
                text: vm.figures.subtitle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: Theme.current.bodyMedium.font
                color: Theme.current.onSurfaceVariant
            }

            FilledTextField {
                id: emailField

                objectName: "loginEmail"
                Layout.fillWidth: true
                label: vm.figures.emailLabel
                text: vm.email
                focus: true
                inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                onTextEdited: vm.email = text
                onAccepted: passwordField.forceActiveFocus()
                KeyNavigation.tab: passwordField
            }
            FilledTextField {
                id: passwordField

                objectName: "loginPassword"
                Layout.fillWidth: true
                label: vm.figures.passwordLabel
                text: vm.password
                echoMode: TextInput.Password
                passwordCharacter: "\u2022"
                inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoAutoUppercase | Qt.ImhNoPredictiveText
                onTextEdited: vm.password = text
                onAccepted: vm.submit()
                KeyNavigation.tab: mainButton
            }

            Text {
                objectName: "loginError"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                visible: vm.error.length > 0
                text: vm.error
                wrapMode: Text.Wrap
                padding: 8
                leftPadding: 12
                rightPadding: 12
                font: Theme.current.bodyMedium.font
                color: Theme.brandRed

                // The brand red reads on this background in both themes.
                Rectangle {
                    z: -1
                    anchors.fill: parent
                    radius: Theme.current.fieldRadius
                    color: Theme.current.brandTextFill
                }
            }

            FilledButton {
                id: mainButton

                objectName: "loginMain"
                Layout.fillWidth: true
                Layout.topMargin: 4
                implicitHeight: 52
                text: vm.mainLabel
                enabled: !vm.busy
                onClicked: vm.submit()
                Keys.onReturnPressed: vm.submit()
                Keys.onEnterPressed: vm.submit()
            }

            LinkButton {
                FocusRing {}
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                objectName: "loginSwitch"
                Layout.alignment: Qt.AlignHCenter
                text: vm.switchLabel
                onClicked: vm.switchMode()
            }
            LinkButton {
                FocusRing {}
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                objectName: "forgotPassword"
                Layout.alignment: Qt.AlignHCenter
                visible: !vm.createMode
                text: vm.figures.forgotLabel
                onClicked: vm.forgotPassword()
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.topMargin: 4
                Layout.bottomMargin: 4
                spacing: 12

                Rectangle {
                    Layout.fillWidth: true
                    height: 1
                    color: Theme.current.outline
                }
                Text {
                    text: vm.figures.orLabel
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    font: Theme.current.bodySmall.font
                    color: Theme.current.onSurfaceVariant
                }
                Rectangle {
                    Layout.fillWidth: true
                    height: 1
                    color: Theme.current.outline
                }
            }

            BrandButton {
                objectName: "googleButton"
                Layout.fillWidth: true
                logo: ":/assets/icons/google_logo.svg"
                logoSize: 20
                text: vm.figures.googleLabel
                backgroundColor: "#FFFFFF"
                foregroundColor: "#1F1F1F"
                borderColor: "#DADCE0"
                enabled: !vm.busy
                onClicked: vm.signInWithGoogle()
            }
            BrandButton {
                objectName: "appleButton"
                Layout.fillWidth: true
                logo: ":/assets/icons/apple_logo.svg"
                logoSize: 18
                tintLogo: true
                text: vm.figures.appleLabel
                backgroundColor: Theme.dark ? "#FFFFFF" : "#000000"
                foregroundColor: Theme.dark ? "#000000" : "#FFFFFF"
                enabled: !vm.busy
                onClicked: vm.signInWithApple()
            }

            LinkButton {
                FocusRing {}
                Keys.onReturnPressed: clicked()
                Keys.onEnterPressed: clicked()
                objectName: "continueAsGuest"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                text: vm.figures.guestLabel
                onClicked: vm.continueAsGuest()
            }
        }
    }

    // A text button in the primary colour.
    component LinkButton: TextButton {
        topInset: 0
        bottomInset: 0
        implicitHeight: 36
    }

    SettingsSnackBar {
        id: snackBar
    }
}
