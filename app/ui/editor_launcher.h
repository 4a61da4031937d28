#pragma once
// The state of the add route's page: once its first frame has been drawn it
// runs the editor for a new expense over the home screen it shows, then, if
// the page is still there, replaces the whole page stack by the home page.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "state/container.h"
#include "ui/editor_flow.h"

namespace tallowick::ui {

class AddExpenseLauncherState : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The editor of the page's home screen.
    Q_PROPERTY(tallowick::ui::ExpenseEditor* editor READ editor WRITE setEditor NOTIFY editorChanged)

  public:
    explicit AddExpenseLauncherState(QQuickItem* parent = nullptr);

    ExpenseEditor* editor() const { return editor_; }
    void setEditor(ExpenseEditor* editor);

  signals:
    void editorChanged();

  protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;

  private:
    void waitForFirstFrame();
    static QCoro::Task<void> run(QPointer<AddExpenseLauncherState> self, QPointer<ExpenseEditor> editor,
                                 Reader reader);

    QPointer<ExpenseEditor> editor_;
    bool waiting_ = false;
    bool started_ = false;
};

} // namespace tallowick::ui
