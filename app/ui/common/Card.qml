import QtQuick
import QtQuick.Controls.Material
import App

// The application's card: flat, rounded, with a thin border inside its edge.
Pane {
    id: card

    padding: 20

    background: Rectangle {
        color: Theme.current.cardBackground
        radius: Theme.current.cardRadius
        border.width: Theme.current.cardBorderWidth
        border.color: Theme.current.cardBorder
    }
}
