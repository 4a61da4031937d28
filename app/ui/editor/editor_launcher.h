#pragma once
// The state of the add route's page: once its first frame has been drawn it
// runs the editor for a new expense over the home screen it shows, then, if
// the page is still there, replaces the whole page stack by the home page.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "state/container.h"
#include "ui/editor/editor_view_models.h"

namespace tallowick::ui {

class AddExpenseLauncherState : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The editor of the page's home screen.
    Q_PROPERTY(tallowick::ui::ExpenseEditorViewModel* editor READ editor WRITE setEditor NOTIFY editorChanged)

  public:
    explicit AddExpenseLauncherState(QQuickItem* parent = nullptr);

    ExpenseEditorViewModel* editor() const { return editor_; }
    void setEditor(ExpenseEditorViewModel* editor);

  signals:
    void editorChanged();

  protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

  private:
    void waitForFirstFrame();
    static QCoro::Task<void> run(QPointer<AddExpenseLauncherState> self,
                                 QPointer<ExpenseEditorViewModel> editor, Reader reader);

    QPointer<ExpenseEditorViewModel> editor_;
    bool waiting_ = false;
    bool started_ = false;
};

} // namespace tallowick::ui
