import QtQuick
import QtQuick.Controls.Material
import QtQuick.Templates as T
import QtQuick.Layouts
import App

// The home page: the title bar, then the burn (or the invitation to add a
// first expense), the insights and the expenses, with pull to refresh. The
// page also shows the expense editor's sheet, its dialogs and snack bars.
Page {
    id: page

    Accessible.name: "Tallowick"

    // The expense editor of this page; null until the application has started.
    property ExpenseEditorViewModel editor: null
    property string settingsTip
    // One column below this window width, two from it on.
    readonly property int columnBreak: 900

    background: Rectangle {
        color: Theme.current.background
    }

    header: ToolBar {
        id: bar

        implicitHeight: 64

        background: Rectangle {
            color: Theme.current.surface
        }

        RowLayout {
            anchors.fill: parent
            anchors.leftMargin: 16
            anchors.rightMargin: 4
            spacing: 8

            GradientIcon {
                name: "local_fire_department"
                size: 28
            }

            // The product name, faded out at the end where it does not fit.
            Item {
                Layout.fillWidth: true
                Layout.fillHeight: true
                clip: true

                Text {
                    id: productName
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Tallowick"
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    wrapMode: Text.NoWrap
                    font.pixelSize: Theme.current.titleLarge.size
                    font.weight: Font.Black
                    color: Theme.current.bodyText
                }

                Rectangle {
                    anchors.right: parent.right
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    width: Math.min(parent.width, productName.font.pixelSize)
                    visible: productName.implicitWidth > parent.width
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0; color: Qt.alpha(Theme.current.surface, 0) }
                        GradientStop { position: 1; color: Theme.current.surface }
                    }
                }
            }

            IconButton {
                id: settingsButton

                objectName: "settingsButton"

                readonly property string tip: page.settingsTip

                text: "settings" // the icon's ligature
                font.family: "Material Icons"
                font.pixelSize: 24
                font.capitalization: Font.MixedCase
                Accessible.name: tip
                HoverTip {
                    control: settingsButton
                    text: settingsButton.tip
                }
                onClicked: Router.push("/settings")
            }
        }
    }

    footer: BannerSlot {
        hidden: true
    }

    Loader {
        id: body

        anchors.fill: parent
        active: AppStart.started
        sourceComponent: bodyComponent
    }

    Component {
        id: bodyComponent

        Item {
            readonly property HomeViewModel vm: HomeViewModel {
                id: homeModel
            }

            readonly property ExpenseEditorViewModel editor: ExpenseEditorViewModel {
                id: pageEditor

                // The sheet's and the dialog's files load when first asked for, not with the page.
                onSheetRequested: sheet => Qt.createComponent("ExpenseSheet.qml").createObject(page, { request: sheet })
                onOfferRequested: offer => Qt.createComponent("RemindersOfferDialog.qml").createObject(page, { request: offer })
                onSnackBarRequested: text => snackBar.show(text)
            }

            // What the page's bar and the tests reach of the body, once it exists.
            Binding {
                target: page
                property: "editor"
                value: pageEditor
            }
            Binding {
                target: page
                property: "settingsTip"
                value: homeModel.settingsTip
            }

            BusyIndicator {
                objectName: "loadingIndicator"
                anchors.centerIn: parent
                visible: homeModel.loading
                running: visible
            }

            Loader {
                anchors.fill: parent
                active: !homeModel.loading
                sourceComponent: listComponent
            }

            Component {
                id: listComponent

                HomeList {
                    viewModel: homeModel
                    editor: pageEditor
                    twoColumns: page.Window.width >= page.columnBreak
                }
            }
        }
    }

    HomeSnackBar {
        id: snackBar
    }

    // The scrolling list: one centred block at most 1100 wide, pulled down to refresh.
    component HomeList: Flickable {
        id: list

        property HomeViewModel viewModel
        property ExpenseEditorViewModel editor
        property bool twoColumns: false
        readonly property real pullToRefresh: 72
        readonly property bool pulling: dragging && contentY < 0

        objectName: "homeList"
        contentWidth: width
        contentHeight: block.height + 48
        boundsBehavior: Flickable.DragOverBounds
        flickableDirection: Flickable.VerticalFlick
        // Scrolled by the mouse; a screen reader scrolls by what it reads.
        ScrollBar.vertical: ScrollBar { Accessible.ignored: true }

        onDragEnded: {
            if (contentY <= -pullToRefresh)
                viewModel.refresh()
        }

        Item {
            id: block

            readonly property real gap: 16

            objectName: "homeBlock"
            width: Math.min(list.width - 32, 1100)
            x: (list.width - width) / 2
            y: 16
            height: list.twoColumns ? Math.max(leading.height, expenses.height)
                                    : leading.height + gap + expenses.height

            Loader {
                id: leading

                objectName: "leadingPart"
                width: list.twoColumns ? (block.width - block.gap) / 2 : block.width
                sourceComponent: list.viewModel.hasExpenses ? burnAndInsights : emptyBurn
            }

            ExpensesCard {
                id: expenses

                objectName: "expensesCard"
                editor: list.editor
                viewport: list
                x: list.twoColumns ? leading.width + block.gap : 0
                y: list.twoColumns ? 0 : leading.height + block.gap
                width: leading.width
            }
        }

        Component {
            id: emptyBurn

            EmptyBurn {
                objectName: "emptyBurn"
                editor: list.editor
            }
        }

        Component {
            id: burnAndInsights

            Column {
                spacing: 16

                BurnCarousel {
                    objectName: "burnCarousel"
                    width: parent.width
                }
                InsightsCard {
                    objectName: "insightsCard"
                    width: parent.width
                }
            }
        }

        // The refresh indicator: follows the pull, then turns until the reload has ended.
        Rectangle {
            readonly property real pulled: Math.min(-list.contentY, list.pullToRefresh * 1.4)

            parent: list
            z: 2
            width: 40
            height: 40
            radius: 20
            x: (list.width - width) / 2
            y: list.viewModel.refreshing ? 16 : pulled - height
            visible: list.viewModel.refreshing || list.pulling
            color: Theme.current.surface
            border.width: 1
            border.color: Theme.current.cardBorder

            BusyIndicator {
                anchors.centerIn: parent
                width: 32
                height: 32
                running: list.viewModel.refreshing
                visible: running
            }
            MaterialIcon {
                anchors.centerIn: parent
                visible: !list.viewModel.refreshing
                name: "refresh"
                size: 22
                color: Theme.current.primary
                opacity: Math.min(1, parent.pulled / list.pullToRefresh)
                rotation: 360 * Math.min(1, parent.pulled / list.pullToRefresh)
            }
        }
    }

    // A short message at the bottom of the page, above any sheet, gone after four seconds.
    component HomeSnackBar: Popup {
        id: snack

        property string text

        function show(message) {
            snack.text = message
            hideTimer.restart()
            snack.open()
        }

        objectName: "snackBar"
        parent: T.Overlay.overlay
        // Under an open sheet or dialog: the note belongs to the page.
        z: -1
        modal: false
        focus: false
        closePolicy: Popup.NoAutoClose
        width: Math.min(parent ? parent.width - 32 : 560, 560)
        x: parent ? (parent.width - width) / 2 : 0
        y: parent ? parent.height - height - 24 : 0
        padding: 16
        leftPadding: 20
        rightPadding: 20

        background: Rectangle {
            radius: 8
            color: Theme.current.bodyText
        }

        contentItem: Text {
            text: snack.text
            // Read out as it appears.
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
            wrapMode: Text.WordWrap
            font: Theme.current.bodyMedium.font
            color: Theme.current.background
        }

        enter: Transition {
            NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 150 }
        }
        exit: Transition {
            NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 150 }
        }

        Timer {
            id: hideTimer
            interval: 4000
            onTriggered: snack.close()
        }
    }
}
