import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import App

// The user's monthly expenses: the header with the currency picker, where the
// data lives, one tile per expense, the total and the add button.
Card {
    id: card

    property ExpenseEditorViewModel editor
    // The page's scrolling list that holds this card; without one every tile is made.
    property Flickable viewport

    // Scrolls the page so that a tile with the keyboard focus shows, and the
    // next one too, so that Tab finds it made.
    function showFocused(tile) {
        if (!viewport)
            return
        const top = tile.mapToItem(viewport.contentItem, 0, 0).y
        const bottom = top + 2 * tile.height + rows.gap
        const last = Math.max(0, viewport.contentHeight - viewport.height)
        if (bottom > viewport.contentY + viewport.height)
            viewport.contentY = Math.min(bottom - viewport.height, last)
        else if (top < viewport.contentY)
            viewport.contentY = Math.max(0, top)
        tiles.forceLayout()
    }

    readonly property ExpensesCardViewModel viewModel: ExpensesCardViewModel {
        id: vm
    }

    // The amounts' fonts, measured for every tile: at the size they are drawn at, and at
    // the smallest that a too wide amount shrinks to.
    readonly property FontMetrics amountMetrics: FontMetrics {
        font.pixelSize: Theme.current.bodyLarge.size
        font.weight: Font.Bold
    }
    readonly property FontMetrics smallestMetrics: FontMetrics {
        font.pixelSize: 8
        font.weight: Font.Bold
    }

    contentItem: ColumnLayout {
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            spacing: 12

            Text {
                Layout.fillWidth: true
                text: vm.figures.title
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.current.titleMedium.size
                font.weight: Font.ExtraBold
                color: Theme.current.bodyText
            }

            DropDown {
                id: picker

                objectName: "currencyPicker"
                // No label of its own: the heading beside it says what it picks for.
                Accessible.name: vm.figures.title
                Layout.preferredWidth: 132
                model: vm.currencies
                currentIndex: vm.figures.currencyIndex
                onActivated: index => vm.pickCurrency(index)
            }
        }

        Text {
            Layout.fillWidth: true
            text: vm.figures.subtitle
            Accessible.role: Accessible.StaticText
            Accessible.name: text
            wrapMode: Text.WordWrap
            font: Theme.current.bodySmall.font
            color: Theme.current.onSurfaceVariant
        }

        SyncLine {
            Layout.fillWidth: true
        }

        // The tiles: a block as tall as all of them, holding a list that covers only
        // the part of the block that the page shows, so only those tiles exist.
        Item {
            id: rows

            readonly property real tileHeight: 56
            readonly property real gap: 8
            readonly property int count: vm.tiles.count
            // Where this block sits in the page's scrolling content.
            readonly property real offset: {
                rows.y; card.y; card.parent ? card.parent.y : 0; card.topPadding;
                return card.viewport ? rows.mapToItem(card.viewport.contentItem, 0, 0).y : 0
            }
            readonly property real shownTop: card.viewport
                ? Math.min(Math.max(card.viewport.contentY - offset, 0), height) : 0
            readonly property real shownBottom: card.viewport
                ? Math.min(Math.max(card.viewport.contentY + card.viewport.height - offset, 0), height) : height

            objectName: "expenseRows"
            visible: count > 0
            Layout.fillWidth: true
            implicitHeight: count > 0 ? count * tileHeight + (count - 1) * gap : 0

            ListView {
                id: tiles

                objectName: "expenseList"
                y: rows.shownTop
                width: parent.width
                height: rows.shownBottom - rows.shownTop
                // Where the list must stand so that each tile sits where the block has its row;
                // put back whenever the list moves itself (inserts at its start, resets).
                readonly property real wantedY: rows.shownTop + originY
                onWantedYChanged: contentY = wantedY
                onContentYChanged: if (contentY !== wantedY) contentY = wantedY
                interactive: false
                // No current tile: the list must never move itself to show one.
                currentIndex: -1
                cacheBuffer: 0
                reuseItems: true
                spacing: rows.gap
                model: vm.tiles

                delegate: ItemDelegate {
                    FocusRing {}
                    // Reached by Tab like every other control.
                    focusPolicy: Qt.StrongFocus
                    Keys.onReturnPressed: clicked()
                    Keys.onEnterPressed: clicked()
                    onActiveFocusChanged: if (activeFocus) card.showFocused(tile)

                    id: tile

                    required property string key
                    required property string name
                    required property string glyph
                    required property string category
                    required property string renewal
                    required property string amount
                    required property string spoken

                    objectName: "expenseTile"
                    // One item, read as the row shows it.
                    Accessible.name: spoken
                    width: ListView.view.width
                    height: rows.tileHeight
                    leftPadding: 4
                    rightPadding: 4
                    topPadding: 8
                    bottomPadding: 8
                    onClicked: if (card.editor) card.editor.edit(key)

                    background: Rectangle {
                        radius: 14
                        color: tile.down ? Qt.alpha(Theme.current.bodyText, 0.08)
                                         : tile.hovered ? Qt.alpha(Theme.current.bodyText, 0.04) : "transparent"
                    }

                    contentItem: RowLayout {
                        id: tileRow

                        spacing: 14

                        Rectangle {
                            implicitWidth: 40
                            implicitHeight: 40
                            radius: 20
                            color: Qt.alpha(Theme.brandRed, 0.12)

                            MaterialIcon {
                                anchors.centerIn: parent
                                name: tile.glyph
                                size: 22
                                color: Theme.brandRed
                            }
                        }

                        ColumnLayout {
                            id: info

                            Layout.fillWidth: true
                            // Takes what the amount leaves, however long the name.
                            Layout.preferredWidth: 0
                            Layout.minimumWidth: 0
                            Layout.maximumWidth: Math.max(0, tileRow.width - 40 - 2 * tileRow.spacing - amountText.wanted)
                            spacing: 2

                            Text {
                                objectName: "expenseName"
                                Layout.fillWidth: true
                                text: tile.name
                                elide: Text.ElideRight
                                maximumLineCount: 1
                                font.pixelSize: Theme.current.bodyLarge.size
                                font.weight: Font.Bold
                                color: Theme.current.bodyText
                            }
                            RowLayout {
                                Layout.fillWidth: true
                                Layout.minimumWidth: 0
                                spacing: 4

                                // Both texts keep their width while there is room and shrink (elided) when not.
                                Text {
                                    Layout.preferredWidth: implicitWidth
                                    Layout.minimumWidth: 0
                                    text: tile.category
                                    elide: Text.ElideRight
                                    font: Theme.current.bodySmall.font
                                    color: Theme.current.onSurfaceVariant
                                }
                                MaterialIcon {
                                    visible: tile.renewal.length > 0
                                    Layout.leftMargin: 4
                                    name: "notifications_active"
                                    size: 14
                                    color: Theme.brandOrange
                                }
                                Text {
                                    objectName: "renewal"
                                    visible: tile.renewal.length > 0
                                    Layout.preferredWidth: implicitWidth
                                    Layout.minimumWidth: 0
                                    text: tile.renewal
                                    elide: Text.ElideRight
                                    font: Theme.current.bodySmall.font
                                    color: Theme.current.onSurfaceVariant
                                }
                                Item {
                                    Layout.fillWidth: true
                                }
                            }
                        }

                        // The amount takes what the name and category leave: on one line where it fits,
                        // else with "/ month" on a second line, and drawn smaller (as the big figure
                        // is) where even that is too wide; the name then gives way.
                        Text {
                            id: amountText

                            readonly property real free: tileRow.width - 40 - 2 * tileRow.spacing - info.implicitWidth
                            readonly property int breakAt: tile.amount.lastIndexOf(" ")
                            readonly property string firstLine: breakAt > 0 ? tile.amount.slice(0, breakAt) : tile.amount
                            readonly property string secondLine: breakAt > 0 ? tile.amount.slice(breakAt + 1) : ""
                            // The metrics' fonts are read too: a change of them measures again.
                            readonly property real twoLines: {
                                const metrics = card.amountMetrics
                                metrics.font
                                return Math.ceil(Math.max(metrics.advanceWidth(firstLine),
                                                          metrics.advanceWidth(secondLine))) + 1
                            }
                            // Never narrower than its widest line at the smallest size.
                            readonly property real narrowest: {
                                const metrics = card.smallestMetrics
                                metrics.font
                                return Math.ceil(metrics.advanceWidth(firstLine)) + 2
                            }
                            readonly property real wanted: implicitWidth <= free ? implicitWidth
                                : twoLines <= free ? twoLines
                                : Math.min(twoLines, Math.max(free, tileRow.width * 0.4, narrowest))

                            objectName: "expenseAmount"
                            Layout.fillHeight: true
                            Layout.preferredWidth: wanted
                            Layout.minimumWidth: wanted
                            Layout.maximumWidth: wanted
                            text: tile.amount
                            wrapMode: Text.WordWrap
                            maximumLineCount: 2
                            // Fitting only where the full size does not fit, and only once the row has
                            // its width: each size tried loads a font of its own.
                            fontSizeMode: tileRow.width > 0 && wanted < implicitWidth ? Text.Fit : Text.FixedSize
                            minimumPixelSize: 8
                            horizontalAlignment: Text.AlignRight
                            verticalAlignment: Text.AlignVCenter
                            font.pixelSize: Theme.current.bodyLarge.size
                            font.weight: Font.Bold
                            color: Theme.current.bodyText
                        }
                    }
                }
            }
        }

        Rectangle {
            visible: vm.hasExpenses
            Layout.fillWidth: true
            Layout.topMargin: 4
            implicitHeight: 1
            color: Theme.current.cardBorder
        }

        RowLayout {
            visible: vm.hasExpenses
            Layout.fillWidth: true
            Layout.topMargin: 4
            Layout.bottomMargin: 4

            Text {
                Layout.fillWidth: true
                text: vm.figures.totalLabel
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                wrapMode: Text.WordWrap
                font.pixelSize: Theme.current.bodyLarge.size
                font.weight: Font.ExtraBold
                color: Theme.current.bodyText
            }
            Text {
                objectName: "total"
                Accessible.role: Accessible.StaticText
                Accessible.name: text
                // At most 60 % of the row; a wider figure is drawn smaller.
                Layout.maximumWidth: parent.width * 0.6
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 8
                horizontalAlignment: Text.AlignRight
                text: vm.figures.total
                font.pixelSize: 18
                font.weight: Font.Black
                color: Theme.current.bodyText
            }
        }

        OutlinedButton {
            objectName: "addExpenseButton"
            Layout.fillWidth: true
            Layout.topMargin: 4
            iconName: "add"
            text: vm.figures.addLabel
            onClicked: if (card.editor) card.editor.add()
        }
    }
}
