/*
 * Works out one goal's progress fraction, whole percent and months still to go. It then joins them
 * with both money amounts into the single summary line that the savings page shows.
 */
#include "ui/savings/savings_figures.h"

#include <algorithm>
#include <cmath>

#include "core/money.h"
#include "ui/carousel/carousel_numbers.h"
#include "ui/common/translated.h"

namespace tallowick::ui {

GoalProgress goalProgress(const SavingsGoal& goal) {
    GoalProgress p;
    if (goal.targetAmount > 0) {
        const double f = goal.currentAmount / goal.targetAmount;
        // NaN (for example from infinite amounts) is checked before clamping, since clamp would
        // pass NaN through. Example: 1200 / 5000 = 0.24, which gives percent 24.
        p.progress = std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
    }
    p.percent = std::llround(p.progress * 100);
    const double remaining = goal.targetAmount - goal.currentAmount;
    if (remaining > 0 && goal.monthlyContribution > 0) {
        // Rounds up. Example: 3800 remaining at 500 a month is 7.6, so 8 months. An overfunded
        // goal or a zero contribution leaves months empty.
        p.months = std::ceil(remaining / goal.monthlyContribution);
    }
    return p;
}

QString goalLine(const SavingsGoal& goal, const std::string& symbol, const Translator& t) {
    const GoalProgress p = goalProgress(goal);
    QString line = QString::fromStdString(money(symbol, goal.currentAmount)) + QStringLiteral(" / ") +
                   QString::fromStdString(money(symbol, goal.targetAmount)) + QStringLiteral(" · ") +
                   QString::number(p.percent) + QStringLiteral("% ") + translated(t, "complete");
    // The months-to-go part is appended only when months was set.
    if (p.months)
        line += QStringLiteral(" · ") + plainWhole(*p.months) + u' ' + translated(t, "monthsToGo");
    return line;
}

} // namespace tallowick::ui
