import QtQuick
import App

// The page of the route "/add": the home screen, with the expense editor
// opened over it once the first frame is drawn. When the editor's flow ends
// the page stack is the home page alone.
HomeScreen {
    id: launcher

    objectName: "addExpenseLauncher"

    AddExpenseLauncherState {
        editor: launcher.editor
    }
}
