/*
 * Checks the savings-goal text and progress helpers against tables of amounts, with no view
 * involved. goal builds a record with a fixed id and name, so only the three amounts vary between
 * cases, and each table row is checked on its own.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/records.h"
#include "l10n/translations.h"
#include "ui/savings/savings_figures.h"

namespace tallowick::ui {
namespace {

SavingsGoal goal(double current, double target, double monthly) {
    SavingsGoal g;
    g.id = "g";
    g.name = "Trip";
    g.currentAmount = current;
    g.targetAmount = target;
    g.monthlyContribution = monthly;
    return g;
}

TEST(SavingsGoals, LineWithProgressAndMonthsToGo) {
    const Translator en("en");
    struct Case {
        double current, target, monthly;
        const char* line;
    };
    // Months to go are rounded up and the percentage is rounded. For 4999 of 5000, the 1 left at
    // 500 a month still counts as one month while 99.98% shows as 100%. For -50, the 1050 left at
    // 100 a month gives 10.5, shown as 11. A monthly contribution of 0 drops the months part
    // entirely.
    const Case cases[] = {
        {1200, 5000, 500, "$1,200.00 / $5,000.00 · 24% complete · 8 months to go"}, // 7.6 rounded up
        {6000, 5000, 500, "$6,000.00 / $5,000.00 · 100% complete"},
        {100, 5000, 0, "$100.00 / $5,000.00 · 2% complete"},
        {4999, 5000, 500, "$4,999.00 / $5,000.00 · 100% complete · 1 months to go"},
        {-50, 1000, 100, "$-50.00 / $1,000.00 · 0% complete · 11 months to go"},
        {100, 0, 100, "$100.00 / $0.00 · 0% complete"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(goalLine(goal(c.current, c.target, c.monthly), "$", en).toStdString(), c.line);
}

TEST(SavingsGoals, BarStaysInsideItsTrack) {
    struct Case {
        double current, target;
        double progress;
    };
    // Progress is expected to stay within 0..1: it is capped at 1 for amounts over target, and it
    // is 0 for a negative amount, a zero or negative target, or a NaN amount.
    const Case cases[] = {
        {1200, 5000, 0.24}, {6000, 5000, 1}, {-50, 1000, 0},         {100, 0, 0},
        {100, -10, 0},      {0, 0, 0},       {std::nan(""), 100, 0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(goalProgress(goal(c.current, c.target, 10)).progress, c.progress)
            << c.current << " of " << c.target;
}

} // namespace
} // namespace tallowick::ui
