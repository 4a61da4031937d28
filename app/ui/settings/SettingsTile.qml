import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import App

// One row of a settings card: an icon, a title with an optional subtitle, and
// an optional control at its end.
ItemDelegate {
    id: tile

    property string iconName
    property string title
    property string subtitle
    // Shown at the row's end.
    property Component trailing
    // Takes the place of the subtitle's plain text when set.
    property Component subtitleItem

    Layout.fillWidth: true
    // In the Tab order, unlike the style's delegates; a row whose control takes the focus says NoFocus.
    focusPolicy: Qt.StrongFocus
    // A row whose own control takes the focus is read through that control.
    Accessible.ignored: focusPolicy === Qt.NoFocus && trailing !== null
    Accessible.name: title
    Accessible.description: subtitleItem ? "" : subtitle
    padding: 12
    Keys.onReturnPressed: clicked()
    Keys.onEnterPressed: clicked()

    FocusRing {
        visible: shown && tile.focusPolicy !== Qt.NoFocus
    }

    leftPadding: 16
    rightPadding: 12
    font: Theme.current.bodyLarge.font

    background: Rectangle {
        color: tile.down ? Qt.alpha(Theme.current.bodyText, 0.10)
                         : tile.hovered || tile.visualFocus ? Qt.alpha(Theme.current.bodyText, 0.05)
                                                           : "transparent"
        radius: Theme.current.cardRadius
    }

    contentItem: RowLayout {
        spacing: 16

        MaterialIcon {
            name: tile.iconName
            size: 24
            color: Theme.current.onSurfaceVariant
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: tile.title
                elide: Text.ElideRight
                font: Theme.current.bodyLarge.font
                color: Theme.current.bodyText
            }
            Text {
                Layout.fillWidth: true
                visible: !tile.subtitleItem && tile.subtitle.length > 0
                text: tile.subtitle
                wrapMode: Text.Wrap
                font: Theme.current.bodyMedium.font
                color: Theme.current.onSurfaceVariant
            }
            Loader {
                Layout.fillWidth: true
                active: tile.subtitleItem !== null
                visible: active
                sourceComponent: tile.subtitleItem
            }
        }

        Loader {
            active: tile.trailing !== null
            visible: active
            sourceComponent: tile.trailing
        }
    }
}
