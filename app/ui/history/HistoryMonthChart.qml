import QtQuick
import App

// The month chart: the axis column stays in place at the left while the bars
// scroll sideways beside it. It opens at the newest month (the right end) and
// keeps its distance from that end when the months or the width change.
Item {
    id: root

    property monthChart chart

    implicitHeight: 220
    // Painted bars have no text of their own: each one is an item below, named by its month and amount.
    Accessible.role: Accessible.Chart

    HistoryAxisPainter {
        id: axis
        objectName: "historyAxis"

        width: 52
        height: root.height
        low: root.chart.low
        high: root.chart.high
        symbol: root.chart.symbol
        labelStyle: Theme.current.labelSmall
        labelColor: Theme.current.onSurfaceVariant
    }

    HistoryBarsPainter {
        objectName: "historyBars"

        x: axis.width
        width: flick.width
        height: root.height
        bars: root.chart.bars
        low: root.chart.low
        high: root.chart.high
        symbol: root.chart.symbol
        labelStyle: Theme.current.labelSmall
        // The seed scheme's outline-variant role, which the theme does not carry.
        gridColor: Theme.dark ? "#534341" : "#D8C2BF"
        canvasWidth: flick.contentWidth
        offset: flick.contentX
    }

    Flickable {
        id: flick
        objectName: "historyBarsScroll"

        // How far the view is from the right end; 0 until the user scrolls.
        property real fromEnd: 0
        property bool pinning: false

        function pin() {
            pinning = true
            contentX = Math.max(0, Math.min(contentWidth - width, contentWidth - width - fromEnd))
            pinning = false
        }

        x: axis.width
        width: Math.max(0, root.width - axis.width)
        height: root.height
        contentWidth: root.chart.canvasWidth(root.width)
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Repeater {
            model: root.chart.bars.spoken

            Item {
                required property int index
                required property string modelData
                readonly property real slot: flick.contentWidth / Math.max(1, root.chart.bars.count)

                x: index * slot
                width: slot
                height: flick.height
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData
            }
        }

        onContentXChanged: {
            if (!pinning)
                fromEnd = Math.max(0, contentWidth - width - contentX)
        }
        onContentWidthChanged: pin()
        onWidthChanged: pin()
        Component.onCompleted: pin()
    }
}
