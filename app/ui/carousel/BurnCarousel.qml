import QtQuick
import QtQuick.Controls.Material
import App

// The burn per day seen nine ways: a horizontal pager whose pages are built
// when they come into view and dropped when they leave it, the page dots and
// the swipe hint. Mouse drag, a sideways trackpad swipe or wheel, and the Left
// and Right keys (while the carousel has the focus, by Tab or a click) turn the pages.
FocusScope {
    id: root

    // The pager, for the tests that drive it.
    readonly property alias pager: pager

    implicitWidth: 400
    implicitHeight: column.implicitHeight
    activeFocusOnTab: true
    // A page-tab list: the dots are its tabs, each named by its page's heading.
    Accessible.role: Accessible.PageTabList
    Accessible.name: carousel.swipeHint

    FocusRing {
        radius: 16
    }

    readonly property BurnCarouselViewModel viewModel: BurnCarouselViewModel {
        id: carousel
    }

    // The file of a page id's view, loaded when the page first comes into view.
    function viewFile(id) {
        switch (id) {
        case "main": return "MainView.qml"
        case "sleep": return "SleepView.qml"
        case "whatif": return "WhatIfView.qml"
        case "history": return "RecentDaysView.qml"
        case "analytics": return "AnalyticsView.qml"
        case "savings": return "SavingsView.qml"
        case "reality": return "RealityView.qml"
        case "live": return "LiveView.qml"
        default: return "ShareView.qml"
        }
    }

    // Moves to a page over 300 ms, easing out; the pager then reports the page.
    function animateToPage(index) {
        if (index < 0 || index >= pager.count || index === pager.currentIndex)
            return
        dotMove.stop()
        dotMove.page = index
        dotMove.from = pager.contentX
        dotMove.to = pager.originX + index * (pager.width + pager.spacing)
        pager.byDot = true
        dotMove.start()
    }

    Column {
        id: column

        width: parent.width
        spacing: 12

        ListView {
            id: pager

            // While a dot's animation moves the content, the pager does not hold it to its current page.
            property bool byDot: false

            width: parent.width
            height: 460
            focus: true
            clip: true
            orientation: ListView.Horizontal
            snapMode: ListView.SnapOneItem
            highlightRangeMode: byDot ? ListView.NoHighlightRange : ListView.StrictlyEnforceRange
            preferredHighlightBegin: 0
            preferredHighlightEnd: width
            highlightMoveDuration: 300
            boundsBehavior: Flickable.StopAtBounds
            cacheBuffer: 0
            // A page that only touches the edge of the view counts as shown and stays alive; a gap
            // of one pixel lets the pager drop its neighbours.
            spacing: 1
            reuseItems: false
            keyNavigationEnabled: true
            model: carousel.ids

            onCurrentIndexChanged: carousel.reportPage(currentIndex)

            delegate: Item {
                id: slot

                required property int index
                required property string modelData

                width: ListView.view.width
                height: ListView.view.height

                // Edge to edge, so that the card lines up with the cards beside and below it.
                Card {
                    objectName: "carouselCard"
                    anchors.fill: parent

                    // A press on the page gives the carousel the keyboard.
                    TapHandler {
                        gesturePolicy: TapHandler.DragThreshold
                        onPressedChanged: if (pressed) root.forceActiveFocus()
                    }

                    Loader {
                        anchors.fill: parent
                        source: root.viewFile(slot.modelData)
                    }
                }
            }

            // A horizontal wheel notch, or one sideways trackpad swipe, turns one page; the
            // vertical wheel is left to the page around the carousel, which it scrolls.
            WheelHandler {
                id: wheel

                property real travel: 0
                property bool turned: false

                orientation: Qt.Horizontal
                acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                onWheel: function (event) {
                    const d = event.pixelDelta.x !== 0 ? -event.pixelDelta.x : -event.angleDelta.x / 2
                    gestureEnd.restart()
                    if (turned || d === 0)
                        return
                    travel += d
                    if (Math.abs(travel) >= 60) {
                        turned = true
                        // As the arrow keys do: the pager slides to its new current page.
                        if (travel > 0)
                            pager.incrementCurrentIndex()
                        else
                            pager.decrementCurrentIndex()
                    }
                }
            }

            Timer {
                id: gestureEnd
                interval: 200
                onTriggered: {
                    wheel.travel = 0
                    wheel.turned = false
                }
            }
        }

        Row {
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 6

            Repeater {
                model: carousel.count

                delegate: CarouselDot {
                    id: dot

                    required property int index
                    readonly property bool current: index === carousel.page

                    Accessible.role: Accessible.PageTab
                    Accessible.name: carousel.headings[index] || ""
                    Accessible.selectable: true
                    // Pages turn by the carousel's keys: the tabs take no focus of their own.
                    Accessible.focusable: false
                    Accessible.selected: current
                    Accessible.onPressAction: root.animateToPage(dot.index)

                    width: current ? 22 : 8
                    height: 8
                    highlight: current ? 1 : 0
                    // The theme has no outline-variant colour; its outline is the nearest.
                    color: Theme.current.outline

                    Behavior on width { NumberAnimation { duration: 200 } }
                    Behavior on highlight { NumberAnimation { duration: 200 } }

                    TapHandler {
                        margin: 4
                        onTapped: root.animateToPage(dot.index)
                    }
                }
            }
        }

        Text {
            anchors.horizontalCenter: parent.horizontalCenter
            text: carousel.swipeHint
            font: Theme.current.bodySmall.font
            color: Theme.current.bodySmall.color
        }
    }

    NumberAnimation {
        id: dotMove

        property int page: 0

        target: pager
        property: "contentX"
        duration: 300
        easing.type: Easing.OutCubic
        onFinished: {
            pager.currentIndex = dotMove.page
            pager.byDot = false
        }
    }
}
