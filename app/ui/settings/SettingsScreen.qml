import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import App

// The settings page: the account, language and theme, the reminders, support
// and its links, the account deletion while signed in, and the version.
Page {
    id: page

    Accessible.name: vm.figures.title

    readonly property SettingsViewModel viewModel: SettingsViewModel {
        id: vm

        onSupportRequested: form => supportComponent.createObject(page, { request: form })
        onSnackBarRequested: text => snackBar.show(text)
    }

    background: Rectangle {
        color: Theme.current.background
    }

    header: ToolBar {
        implicitHeight: 64

        background: Rectangle {
            color: Theme.current.surface
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 16
            spacing: 4

            IconButton {
                objectName: "settingsBack"

                id: backButton

                readonly property string tip: "Back"

                text: "arrow_back"
                font.family: "Material Icons"
                font.pixelSize: 24
                // The ligature is the icon's name: the style's upper case would break it.
                font.capitalization: Font.MixedCase
                Material.foreground: Theme.current.bodyText
                Accessible.name: tip
                HoverTip {
                    control: backButton
                    text: backButton.tip
                }
                onClicked: Router.pop()
            }

            Text {
                Layout.fillWidth: true
                text: vm.figures.title
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                elide: Text.ElideRight
                font: Theme.current.titleLarge.font
                color: Theme.current.bodyText
            }
        }
    }

    Flickable {
        id: list

        objectName: "settingsList"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.height + 40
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
            width: Math.min(list.width - 32, 640)
            spacing: 0

            SettingsHeading {
                text: vm.figures.accountHeading
            }

            Card {
                objectName: "accountCard"
                Layout.fillWidth: true
                padding: 4

                contentItem: ColumnLayout {
                    spacing: 0

                    SettingsTile {
                        objectName: "signInTile"
                        visible: !vm.figures.signedIn
                        iconName: "person_outline"
                        title: vm.figures.signInTitle
                        subtitle: vm.figures.guestMode
                        trailing: Component {
                            MaterialIcon {
                                name: "chevron_right"
                                color: Theme.current.onSurfaceVariant
                            }
                        }
                        onClicked: vm.openLogin()
                    }

                    SettingsTile {
                        objectName: "accountTile"
                        visible: vm.figures.signedIn
                        hoverEnabled: false
                        focusPolicy: Qt.NoFocus
                        iconName: "person"
                        title: vm.figures.email
                        subtitle: vm.figures.signedInAs
                    }
                    SyncLine {
                        objectName: "settingsSyncLine"
                        visible: vm.figures.signedIn
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 12
                        Layout.bottomMargin: 4
                    }
                    SettingsTile {
                        objectName: "signOutTile"
                        visible: vm.figures.signedIn
                        iconName: "logout"
                        title: vm.figures.signOutLabel
                        onClicked: vm.signOut()
                    }
                }
            }

            SettingsHeading {
                text: vm.figures.settingsHeading
            }

            Card {
                Layout.fillWidth: true
                padding: 4

                contentItem: ColumnLayout {
                    spacing: 0

                    SettingsTile {
                        objectName: "languageTile"
                        hoverEnabled: false
                        focusPolicy: Qt.NoFocus
                        iconName: "language"
                        title: vm.figures.languageLabel
                        trailing: Component {
                            Row {
                                spacing: 0
                                Accessible.role: Accessible.Grouping
                                Accessible.name: vm.figures.languageLabel

                                Repeater {
                                    model: ["fr", "en"]

                                    delegate: Button {
                                        FocusRing {}
                                        Keys.onReturnPressed: clicked()
                                        Keys.onEnterPressed: clicked()
                                        id: segment

                                        required property string modelData
                                        required property int index
                                        readonly property bool selected: vm.figures.lang === modelData

                                        objectName: "lang_" + modelData
                                        text: modelData.toUpperCase()
                                        checkable: true
                                        checked: selected
                                        flat: true
                                        topInset: 0
                                        bottomInset: 0
                                        implicitWidth: 56
                                        implicitHeight: 36
                                        font: Theme.current.labelLarge.font
                                        Accessible.name: text
                                        onClicked: {
                                            vm.chooseLang(modelData)
                                            checked = Qt.binding(() => segment.selected)
                                        }

                                        contentItem: Text {
                                            text: segment.text
                                            font: segment.font
                                            horizontalAlignment: Text.AlignHCenter
                                            verticalAlignment: Text.AlignVCenter
                                            color: segment.selected ? Theme.current.onPrimary : Theme.current.bodyText
                                        }
                                        background: Rectangle {
                                            radius: 18
                                            color: segment.selected ? Theme.current.primary
                                                 : segment.hovered || segment.visualFocus
                                                   ? Qt.alpha(Theme.current.bodyText, 0.08) : "transparent"
                                            border.width: segment.selected ? 0 : 1
                                            border.color: Theme.current.outline
                                        }
                                    }
                                }
                            }
                        }
                    }

                    SettingsTile {
                        objectName: "themeTile"
                        hoverEnabled: false
                        focusPolicy: Qt.NoFocus
                        iconName: "dark_mode"
                        title: vm.figures.themeLabel
                        trailing: Component {
                            DropDown {
                                id: themePicker

                                objectName: "themePicker"
                                Accessible.name: vm.figures.themeLabel
                                implicitWidth: 140
                                model: vm.figures.themeItems
                                currentIndex: vm.figures.themeIndex
                                onActivated: index => vm.chooseTheme(index)
                            }
                        }
                    }
                }
            }

            SettingsHeading {
                text: vm.figures.remindersHeading
            }

            RemindersCard {
                objectName: "remindersCard"
                Layout.fillWidth: true
                onSnackBarRequested: text => snackBar.show(text)
            }

            SettingsHeading {
                text: vm.figures.supportHeading
            }

            Card {
                objectName: "supportCard"
                Layout.fillWidth: true
                padding: 4

                contentItem: ColumnLayout {
                    spacing: 0

                    SettingsTile {
                        objectName: "contactTile"
                        iconName: "mail_outline"
                        title: vm.figures.contactTitle
                        subtitle: vm.figures.contactSubtitle
                        onClicked: vm.contact()
                    }
                    SettingsTile {
                        objectName: "websiteTile"
                        iconName: "public"
                        title: vm.figures.websiteLabel
                        trailing: openInNew
                        onClicked: vm.openLink("website")
                    }
                    SettingsTile {
                        objectName: "privacyTile"
                        iconName: "privacy_tip"
                        title: vm.figures.privacyLabel
                        trailing: openInNew
                        onClicked: vm.openLink("privacy")
                    }
                    SettingsTile {
                        objectName: "termsTile"
                        iconName: "description"
                        title: vm.figures.termsLabel
                        trailing: openInNew
                        onClicked: vm.openLink("terms")
                    }
                }
            }

            Loader {
                objectName: "deletionLoader"
                Layout.fillWidth: true
                active: vm.figures.signedIn
                visible: active
                sourceComponent: DeletionSection {
                    uid: vm.figures.uid
                    email: vm.figures.email
                    onSnackBarRequested: text => snackBar.show(text)
                }
            }

            Text {
                objectName: "versionFooter"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                Layout.topMargin: 18
                text: vm.footer
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                font: Theme.current.bodySmall.font
                color: Theme.current.bodySmall.color
            }
        }
    }

    Component {
        id: openInNew

        MaterialIcon {
            name: "open_in_new"
            size: 18
            color: Theme.current.onSurfaceVariant
        }
    }

    Component {
        id: supportComponent

        SupportDialog {}
    }

    SettingsSnackBar {
        id: snackBar
    }
}
