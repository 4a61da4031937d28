import QtQuick
import App

// The muted style of the carousel's secondary lines.
Text {
    wrapMode: Text.WordWrap
    font: Theme.current.bodyMedium.font
    color: Theme.current.onSurfaceVariant
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
