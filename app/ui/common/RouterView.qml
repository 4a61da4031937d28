import QtQuick
import QtQuick.Controls
import App

// The page stack, following the router's locations.
StackView {
    id: stack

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
