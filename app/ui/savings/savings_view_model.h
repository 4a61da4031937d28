#pragma once
// The savings page: the goals with their progress, and the flows of its menu
// (add a contribution, delete) and of its "Add Goal" button. The dialogs are
// QML; they open on amountAsked / goalAsked and hand their answer back here.

#include <optional>
#include <vector>

#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "core/records.h"
#include "ui/common/row_list_model.h"
#include "ui/common/view_model.h"

namespace tallowick::ui {

class SavingsViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // One row per goal, keyed by its id: name, progress (0 to 1), line.
    Q_PROPERTY(tallowick::ui::RowListModel* goals READ goals CONSTANT)
    // The page's and its dialogs' texts by translation key; "savingsGoals" in upper case.
    Q_PROPERTY(QVariantMap texts READ texts NOTIFY changed)

  public:
    explicit SavingsViewModel(QObject* parent = nullptr);

    RowListModel* goals() const { return rows_; }
    QVariantMap texts() const { return texts_; }

    // Menu entry "delete": at once, without asking.
    Q_INVOKABLE void deleteGoal(int row);
    // Menu entry "add": asks for an amount for the goal of that row as it is drawn now.
    Q_INVOKABLE void askContribution(int row);
    // The amount dialog closed; `confirmed` false when it was cancelled or dismissed.
    Q_INVOKABLE void answerAmount(bool confirmed, const QString& text);
    // The "Add Goal" button.
    Q_INVOKABLE void addGoal();
    // The goal dialog closed.
    Q_INVOKABLE void answerGoal(bool confirmed, const QString& name, const QString& target,
                                const QString& monthly);

  signals:
    void amountAsked(const QString& title);
    void goalAsked();
    void snackBar(const QString& text);

  private:
    void recompute() override;

    std::vector<SavingsGoal> goals_; // as drawn
    std::optional<SavingsGoal> contributionTo_;
    RowListModel* rows_;
    QVariantMap texts_;
};

} // namespace tallowick::ui
