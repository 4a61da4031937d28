import QtQuick
import QtQuick.Controls.Material
import App

// The root view: the theme in force, the language and the routed pages. The
// state behind it (settings, tapped routes, lifecycle) is attached from C++
// through themeMode and lang.
Item {
    id: root

    // The settings' theme mode: Theme.System, Theme.Light or Theme.Dark.
    property int themeMode: Theme.System
    // The settings' language code, without a country. The toolkit's own texts
    // stay English whatever it is.
    property string lang: "en"

    anchors.fill: parent

    Material.theme: Theme.dark ? Material.Dark : Material.Light
    Material.primary: Theme.current.primary
    Material.accent: Theme.current.primary
    Material.background: Theme.current.background
    Material.foreground: Theme.current.bodyText

    // Popups, menus, drop-down lists and tooltips take their style from the
    // window, not from this view: the window follows the theme as well.
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "Material.theme"
        value: root.Material.theme
    }
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "Material.primary"
        value: root.Material.primary
    }
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "Material.accent"
        value: root.Material.accent
    }
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "Material.background"
        value: Theme.current.surface
    }
    Binding {
        target: root.Window.window
        when: root.Window.window !== null
        property: "Material.foreground"
        value: root.Material.foreground
    }
    Binding {
        target: Theme
        property: "mode"
        value: root.themeMode
    }
    // The cross-fade when the theme changes.
    Binding {
        target: Theme
        property: "transitionDuration"
        value: 200
    }
    Binding {
        target: Qt
        property: "uiLanguage"
        value: root.lang
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.current.background
    }

    RouterView {
        id: pages

        anchors.fill: parent
    }

    // The mouse's back button leaves a pushed page; over the pages, which take
    // every press of the other buttons for themselves.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.BackButton
        enabled: pages.depth > 1
        onClicked: Router.pop()
    }
}
