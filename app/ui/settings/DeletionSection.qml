import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import App

// The account deletion while signed in: the pending request with its
// withdrawal, or the link that files one (after the declined card, if any).
ColumnLayout {
    id: section

    property alias uid: vm.uid
    property alias email: vm.email

    signal snackBarRequested(string text)

    spacing: 0

    readonly property DeletionSectionViewModel viewModel: DeletionSectionViewModel {
        id: vm

        onDialogRequested: dialog => dialogComponent.createObject(section, { request: dialog })
        onSnackBarRequested: text => section.snackBarRequested(text)
    }

    Card {
        objectName: "deletionPending"
        visible: vm.figures.form === "pending"
        Layout.fillWidth: true
        Layout.topMargin: 22
        padding: 16

        contentItem: ColumnLayout {
            spacing: 4

            Text {
                objectName: "deletionPendingText"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                text: vm.figures.pendingText
                wrapMode: Text.Wrap
                font: Theme.current.bodyMedium.font
                color: Theme.current.bodyText
            }
            TextButton {
                objectName: "withdrawButton"
                Layout.alignment: Qt.AlignRight
                text: vm.figures.withdrawLabel
                textColor: Theme.current.primaryText
                onClicked: vm.withdraw()
            }
        }
    }

    Card {
        objectName: "deletionRejected"
        visible: vm.figures.form === "rejected"
        Layout.fillWidth: true
        Layout.topMargin: 120
        padding: 16

        contentItem: ColumnLayout {
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: vm.figures.rejectedTitle
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                wrapMode: Text.Wrap
                font: Theme.current.bodyLarge.font
                color: Theme.current.bodyText
            }
            Text {
                objectName: "deletionNote"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                Layout.fillWidth: true
                text: vm.figures.adminNote
                wrapMode: Text.Wrap
                font: Theme.current.bodyMedium.font
                color: Theme.current.onSurfaceVariant
            }
        }
    }

    AbstractButton {
        FocusRing {}
        Keys.onReturnPressed: clicked()
        Keys.onEnterPressed: clicked()
        id: link

        objectName: "requestDeletion"
        visible: vm.figures.form !== "pending"
        Layout.alignment: Qt.AlignHCenter
        Layout.topMargin: vm.figures.form === "rejected" ? 16 : 120
        padding: 8
        text: vm.figures.requestLabel
        Accessible.name: text
        onClicked: vm.request()

        contentItem: Text {
            text: link.text
            font.pixelSize: 13
            font.underline: true
            color: Qt.alpha(Theme.current.bodyText, link.hovered || link.visualFocus ? 0.7 : 0.45)
            horizontalAlignment: Text.AlignHCenter
        }
        background: Rectangle {
            radius: 4
            color: "transparent"
            border.width: link.visualFocus ? 1 : 0
            border.color: Theme.current.outline
        }
    }

    Component {
        id: dialogComponent

        DeletionDialog {}
    }
}
