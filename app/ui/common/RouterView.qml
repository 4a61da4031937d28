import QtQuick
import QtQuick.Controls.Material
import App

// The page stack, following the router's locations. A pushed page is left by
// Escape, Alt+Left, Backspace (outside text fields, which keep it) or the mouse's
// back button; Ctrl+Q ends the program as closing its window does.
StackView {
    id: stack

    // Pages under the top one leave the window's items, and with them the tree that a screen
    // reader reads, until they are on top again (the stack keeps them, with their state).
    function coverPages() {
        if (busy)
            return
        for (let i = 0; i < depth; ++i) {
            const page = get(i, StackView.DontLoad)
            if (page)
                page.parent = i === depth - 1 ? stack : null
        }
    }
    // The page that a pop shows comes back before the pop's transition starts.
    function uncover(index) {
        const page = index >= 0 ? get(index, StackView.DontLoad) : null
        if (page)
            page.parent = stack
    }
    onBusyChanged: coverPages()
    onDepthChanged: coverPages()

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
            stack.uncover(0)
            stack.pop(null)
        }
        function onPopped() {
            stack.uncover(stack.depth - 2)
            stack.pop()
        }
    }
}
