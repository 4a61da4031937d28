import QtQuick
import QtQuick.Controls
import App

// The page stack, following the router's locations. A pushed page is left by
// Escape, Alt+Left, Backspace (outside text fields, which keep it) or the mouse's
// back button; Ctrl+Q ends the program as closing its window does.
StackView {
    id: stack

    Shortcut {
        sequences: ["Escape", "Alt+Left", "Backspace"]
        enabled: stack.depth > 1
        onActivated: Router.pop()
    }
    Shortcut {
        sequence: "Ctrl+Q"
        context: Qt.ApplicationShortcut
        onActivated: if (stack.Window.window) stack.Window.window.close()
    }

    Component.onCompleted: {
        for (const location of Router.locations)
            stack.push(Router.pageFor(location), {}, StackView.Immediate)
    }

    Connections {
        target: Router

        function onPushed(page) {
            stack.push(page)
        }
        function onReplaced(page) {
            stack.replace(null, page)
        }
        function onUnwound() {
            stack.pop(null)
        }
        function onPopped() {
            stack.pop()
        }
    }
}
