import QtQuick
import App

// A thin line across the view.
Rectangle {
    implicitWidth: 100
    implicitHeight: 1
    color: Theme.current.cardBorder
}
