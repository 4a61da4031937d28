/*
 * Once the item is complete and inside a window, it waits for that window's next swapped frame and
 * then starts the new-expense flow exactly once. After the flow ends it routes to "/" if the item
 * still exists. `waiting_` and `started_` keep later scene changes from subscribing again.
 */
#include "ui/editor/editor_launcher.h"

#include <QQuickWindow>

#include "ui/common/app_scope.h"
#include "ui/common/router.h"

namespace tallowick::ui {

AddExpenseLauncherState::AddExpenseLauncherState(QQuickItem* parent) : QQuickItem(parent) {}

void AddExpenseLauncherState::setEditor(ExpenseEditorViewModel* editor) {
    if (editor == editor_)
        return;
    editor_ = editor;
    emit editorChanged();
}

void AddExpenseLauncherState::componentComplete() {
    QQuickItem::componentComplete();
    waitForFirstFrame();
}

void AddExpenseLauncherState::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    // This covers an item that is placed into a window only after its completion.
    if (change == ItemSceneChange && isComponentComplete())
        waitForFirstFrame();
}

void AddExpenseLauncherState::waitForFirstFrame() {
    QQuickWindow* w = window();
    if (!w || waiting_ || started_)
        return;
    waiting_ = true;
    // The frame may be swapped on the render thread; the flow starts on this one.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        w, &QQuickWindow::frameSwapped, this,
        [this, connection] {
            // Disconnecting on the first call stops later frames from queuing more calls. The
            // shared pointer lets the lambda reach its own connection.
            QObject::disconnect(*connection);
            if (started_)
                return;
            started_ = true;
            (void)run(QPointer<AddExpenseLauncherState>(this), editor_, AppScope::reader());
        },
        Qt::QueuedConnection);
    // Asks for a frame so that `frameSwapped` arrives even when nothing else redraws.
    w->update();
}

// Everything is taken by value because the coroutine outlives its caller. `self` is checked after
// the await because the page can be gone by then.
QCoro::Task<void> AddExpenseLauncherState::run(QPointer<AddExpenseLauncherState> self,
                                               QPointer<ExpenseEditorViewModel> editor, Reader reader) {
    co_await editExpense(editor, reader, std::nullopt);
    if (self)
        reader.read(routerProvider)->go(QStringLiteral("/"));
}

} // namespace tallowick::ui
