#pragma once
// What the savings page shows of one goal.

#include <optional>
#include <string>

#include <QString>

#include "core/records.h"
#include "l10n/translations.h"

namespace tallowick::ui {

struct GoalProgress {
    double progress = 0;          // current / target, 0 to 1; 0 without a positive target
    long long percent = 0;        // of progress, whole
    std::optional<double> months; // to go, whole; only while something remains and goes in monthly
};
GoalProgress goalProgress(const SavingsGoal& goal);

// "$1,200.00 / $5,000.00 · 24% complete · 8 months to go"
QString goalLine(const SavingsGoal& goal, const std::string& symbol, const Translator& t);

} // namespace tallowick::ui
