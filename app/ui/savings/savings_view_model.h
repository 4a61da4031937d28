#pragma once
// The savings page: the goals with their progress, and the flows of its menu
// (add a contribution, delete) and of its "Add Goal" button. The dialogs are
// QML; they open on amountAsked / goalAsked and hand their answer back here.

#include <optional>
#include <vector>

#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "core/records.h"
#include "ui/common/row_list_model.h"
#include "ui/common/view_model.h"

namespace tallowick::ui {

// The page's and its dialogs' texts, each named after its translation key ("delete": deleteLabel);
// savingsGoals in upper case.
struct SavingsFigures {
    Q_GADGET
    QML_VALUE_TYPE(savingsFigures)
    Q_PROPERTY(QString savingsGoals MEMBER savingsGoals)
    Q_PROPERTY(QString trackProgress MEMBER trackProgress)
    Q_PROPERTY(QString noGoalsYet MEMBER noGoalsYet)
    Q_PROPERTY(QString addGoal MEMBER addGoal)
    Q_PROPERTY(QString addContribution MEMBER addContribution)
    Q_PROPERTY(QString deleteLabel MEMBER deleteLabel)
    Q_PROPERTY(QString amount MEMBER amount)
    Q_PROPERTY(QString cancel MEMBER cancel)
    Q_PROPERTY(QString add MEMBER add)
    Q_PROPERTY(QString addSavingsGoal MEMBER addSavingsGoal)
    Q_PROPERTY(QString goalName MEMBER goalName)
    Q_PROPERTY(QString targetAmount MEMBER targetAmount)
    Q_PROPERTY(QString monthlyContribution MEMBER monthlyContribution)
    Q_PROPERTY(QString createGoal MEMBER createGoal)

  public:
    QString savingsGoals, trackProgress, noGoalsYet, addGoal, addContribution, deleteLabel, amount, cancel,
        add, addSavingsGoal, goalName, targetAmount, monthlyContribution, createGoal;
};

class SavingsViewModel : public tallowick::ui::ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // One row per goal, keyed by its id: name, progress (0 to 1), line.
    Q_PROPERTY(tallowick::ui::RowListModel* goals READ goals CONSTANT)
    Q_PROPERTY(tallowick::ui::SavingsFigures figures READ figures NOTIFY changed)

  public:
    explicit SavingsViewModel(QObject* parent = nullptr);

    RowListModel* goals() const { return rows_; }
    const SavingsFigures& figures() const { return figures_; }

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
    SavingsFigures figures_;
};

} // namespace tallowick::ui
