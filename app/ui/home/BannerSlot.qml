import QtQuick
import App

// The place for a banner at the bottom of the home screen. This platform has
// no banner to show, so the slot takes no room, hidden or not.
Item {
    id: slot

    property alias hidden: slotBackend.hidden

    implicitWidth: 0
    implicitHeight: 0
    visible: !hidden

    readonly property BannerSlotState slotState: BannerSlotState {
        id: slotBackend
    }

    Component.onCompleted: slotBackend._load()
}
