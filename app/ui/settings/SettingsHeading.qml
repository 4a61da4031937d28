import QtQuick
import QtQuick.Layouts
import App

// A section's heading in capitals.
Text {
    Layout.fillWidth: true
    Layout.topMargin: 20
    Layout.bottomMargin: 8
    leftPadding: 4
    elide: Text.ElideRight
    font.pixelSize: Theme.current.labelSmall.size
    font.weight: 800
    font.letterSpacing: 1.5
    color: Theme.current.onSurfaceVariant
    Accessible.role: Accessible.StaticText
    Accessible.name: text
}
