import QtQuick
import QtQuick.Layouts
import App

// One month of the list: its long name, its average per day and, when the
// month before has an average, the change against it.
Item {
    id: row

    property string title
    property string subtitle
    property string change // empty: no change shown
    property string icon
    property color iconColor // not valid: the default icon colour

    implicitHeight: Math.max(72, texts.implicitHeight + 16)
    // One item, read as the row shows it.
    Accessible.role: Accessible.ListItem
    Accessible.name: title + ", " + subtitle + (change.length > 0 ? ", " + change : "")

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 24
        spacing: 16

        ColumnLayout {
            id: texts
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
            spacing: 2

            Text {
                Layout.fillWidth: true
                text: row.title
                elide: Text.ElideRight
                font.pixelSize: Theme.current.bodyLarge.size
                font.weight: Font.Bold
                color: Theme.current.bodyText
            }
            Text {
                Layout.fillWidth: true
                text: row.subtitle
                wrapMode: Text.Wrap
                font: Theme.current.bodyMedium.font
                color: Theme.current.onSurfaceVariant
            }
        }

        Row {
            objectName: "historyChange"
            Layout.alignment: Qt.AlignVCenter
            visible: row.change.length > 0
            spacing: 4

            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                name: row.icon
                size: 18
                color: row.iconColor.valid ? row.iconColor : Theme.current.onSurfaceVariant
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: row.change
                font.pixelSize: Theme.current.bodyMedium.size
                font.weight: Font.Bold
                color: Theme.current.bodyText
            }
        }
    }
}
