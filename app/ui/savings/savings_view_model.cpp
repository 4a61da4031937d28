/*
 * Drives the savings page. Texts, data and currency all trigger recompute, which copies the goals
 * in display order and rebuilds the row model and the page texts. Menu actions take a row index
 * into that copy. A contribution takes two calls: askContribution keeps the chosen goal and emits
 * amountAsked, and answerAmount consumes it. A new goal takes addGoal, which emits goalAsked, then
 * answerGoal, which validates the fields before saving.
 */
#include "ui/savings/savings_view_model.h"

#include "core/amounts.h"
#include "state/data_notifier.h"
#include "state/settings.h"
#include "state/t_provider.h"
#include "ui/carousel/carousel_figures.h"
#include "ui/common/amount_input.h"
#include "ui/common/spoken.h"
#include "ui/common/translated.h"
#include "ui/savings/savings_figures.h"

namespace tallowick::ui {

SavingsViewModel::SavingsViewModel(QObject* parent)
    : ViewModel(parent), rows_(new RowListModel({"name", "progress", "line", "spoken"}, this)) {
    followTextsAndData();
    followCurrency();
    // Computes the first rows and texts, so the page has content before any provider change.
    refresh();
}

void SavingsViewModel::recompute() {
    const Translator t = reader().read(tProvider);
    const std::string sym = symbol();
    // Kept in the same order as the rows, so a row index coming from QML selects the goal drawn at
    // that row.
    goals_ = reader().read(dataProvider).goals;
    std::vector<RowListModel::Row> rows;
    rows.reserve(goals_.size());
    for (const SavingsGoal& g : goals_) {
        QString name = QString::fromStdString(g.name);
        QString line = goalLine(g, sym, t);
        QString spoken = spokenRow({spokenText(name), line});
        // Each row is keyed by the goal's id. Its values are name, progress fraction, summary line
        // and the spoken form of name plus line.
        rows.push_back({QString::fromStdString(g.id),
                        {std::move(name), goalProgress(g).progress, std::move(line), std::move(spoken)}});
    }
    rows_->setRows(std::move(rows));
    figures_ = {.savingsGoals = titleText(t, "savingsGoals"),
                .trackProgress = translated(t, "trackProgress"),
                .noGoalsYet = translated(t, "noGoalsYet"),
                .addGoal = translated(t, "addGoal"),
                .addContribution = translated(t, "addContribution"),
                .deleteLabel = translated(t, "delete"),
                .amount = translated(t, "amount"),
                .cancel = translated(t, "cancel"),
                .add = translated(t, "add"),
                .addSavingsGoal = translated(t, "addSavingsGoal"),
                .goalName = translated(t, "goalName"),
                .targetAmount = translated(t, "targetAmount"),
                .monthlyContribution = translated(t, "monthlyContribution"),
                .createGoal = translated(t, "createGoal")};
}

void SavingsViewModel::deleteGoal(int row) {
    // A stale or negative row index does nothing instead of reaching outside goals_.
    if (row < 0 || row >= static_cast<int>(goals_.size()))
        return;
    (void)reader().notifier(dataProvider).deleteGoal(goals_[static_cast<std::size_t>(row)].id);
}

void SavingsViewModel::askContribution(int row) {
    if (row < 0 || row >= static_cast<int>(goals_.size()))
        return;
    // A copy of the goal as drawn now. A later recompute that reorders rows cannot move the
    // contribution to another goal.
    contributionTo_ = goals_[static_cast<std::size_t>(row)];
    emit amountAsked(figures_.addContribution);
}

void SavingsViewModel::answerAmount(bool confirmed, const QString& text) {
    // Clears the pending goal on every answer, so a cancel or a bad amount never leaves it for the
    // next dialog.
    std::optional<SavingsGoal> goal = std::exchange(contributionTo_, std::nullopt);
    if (!goal || !confirmed)
        return;
    const std::optional<double> amount = readAmount(text);
    if (!amount)
        return; // not a number: ignored
    // The sum stays within the amount bound too, so that no number of
    // contributions can leave the finite range.
    if (!withinAmountRange(goal->currentAmount + *amount))
        return;
    // The same goal rebuilt whole with the new amount saved; the id keeps it the same record.
    goal->currentAmount += *amount;
    (void)reader().notifier(dataProvider).saveGoal(std::move(*goal));
}

void SavingsViewModel::addGoal() {
    emit goalAsked();
}

void SavingsViewModel::answerGoal(bool confirmed, const QString& name, const QString& target,
                                  const QString& monthly) {
    if (!confirmed)
        return;
    const QString trimmed = name.trimmed();
    const std::optional<double> targetAmount = readAmount(target);
    // The negated comparison rejects a zero, negative or NaN target, as well as a blank name.
    if (trimmed.isEmpty() || !targetAmount || !(*targetAmount > 0)) {
        emit snackBar(QString::fromStdString(reader().read(tProvider)("fillNameTarget")));
        return;
    }
    SavingsGoal goal;
    goal.id = ""; // a new goal
    goal.name = trimmed.toStdString();
    goal.targetAmount = *targetAmount;
    goal.currentAmount = 0;
    // An empty or unreadable monthly field becomes 0, so goalLine shows no months to go for this
    // goal.
    goal.monthlyContribution = readAmount(monthly).value_or(0);
    // The goal takes the currency set at the moment it is created.
    goal.currency = reader().read(settingsProvider).currency;
    (void)reader().notifier(dataProvider).saveGoal(std::move(goal));
}

} // namespace tallowick::ui
