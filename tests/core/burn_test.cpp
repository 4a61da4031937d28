/*
 * Checks the figures derived from a list of expenses. Burn::of sums the raw amounts into a monthly
 * total, and Burn{monthly} shows that daily, hourly, weekly, sleep, work-hour and per-second
 * figures are all computed from that one total. WhatIf reports how much cancelling a set of ids
 * removes. byCategory totals amounts per category and orders the totals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/burn.h"

using namespace tallowick;

namespace {

// Fixes the name as "item", the created date as an empty string and the renewal day as unset, so
// records differ only in id, category, amount and currency.
Expense expense(std::string id, std::string category, double amount, std::string currency = "USD") {
    return Expense{std::move(id), "item", amount, std::move(category), std::move(currency), "", std::nullopt};
}

TEST(Burn, EmptyListBurnsNothing) {
    Burn b = Burn::of({});
    EXPECT_EQ(b.monthly, 0.0);
    EXPECT_EQ(b.daily(), 0.0);
    EXPECT_EQ(b.perHour(), 0.0);
    EXPECT_EQ(b.weekly(), 0.0);
    EXPECT_EQ(b.sleepCost(), 0.0);
    EXPECT_EQ(b.workHoursNeeded(), 0.0);
    EXPECT_EQ(b.perSecond(), 0.0);
}

TEST(Burn, AmountsAddUnconvertedInListOrder) {
    // Ten plus ten gives 20 even though one amount is in USD and the other in EUR, because
    // currencies are not converted.
    EXPECT_EQ(Burn::of({expense("a", "Rent", 10, "USD"), expense("b", "Rent", 10, "EUR")}).monthly, 20.0);
    // Left to right: (0.1 + 0.2) + 0.3 differs from 0.1 + (0.2 + 0.3).
    EXPECT_EQ(Burn::of({expense("a", "x", 0.1), expense("b", "x", 0.2), expense("c", "x", 0.3)}).monthly,
              (0.1 + 0.2) + 0.3);
}

TEST(Burn, FiguresOfThreeThousandAMonth) {
    // With 3000 a month, daily is 3000 / 30 = 100 and weekly is 100 * 7 = 700. sleepCost is daily
    // / 24 * 8, in that order, and perSecond is daily / 86400.
    Burn b = Burn::of({expense("a", "Rent", 3000)});
    EXPECT_EQ(b.daily(), 100.0);
    EXPECT_EQ(b.weekly(), 700.0);
    EXPECT_EQ(b.sleepCost(), 100.0 / 24 * 8);
    EXPECT_EQ(b.workHoursNeeded(), 4.0);
    EXPECT_EQ(b.perSecond(), 100.0 / 86400);
}

TEST(Burn, EveryFigureDividesByThirtyFirst) {
    // Amounts for which the shortcut (monthly / 720 and the like) gives another double.
    Burn hourly{36.5};
    // perHour must equal monthly / 30 / 24, divided in that order. Folding the constants into one
    // divisor rounds to a different double, and each EXPECT_NE below relies on that to fix the
    // order of operations.
    EXPECT_EQ(hourly.perHour(), 36.5 / 30 / 24);
    EXPECT_NE(hourly.perHour(), 36.5 / 720);
    EXPECT_NE(hourly.sleepCost(), 36.5 / 90);
    Burn weekly{7.3};
    EXPECT_NE(weekly.weekly(), 7.3 * 7 / 30);
    EXPECT_NE(weekly.perSecond(), 7.3 / 2592000);
    EXPECT_NE(Burn{21.9}.workHoursNeeded(), 21.9 / 750);
}

TEST(WhatIf, CancelledIds) {
    const std::vector<Expense> list = {expense("a", "Rent", 900), expense("b", "Fun", 60),
                                       expense("c", "Fun", 30)};
    struct Case {
        std::set<std::string> ids;
        double cancelled;
        double newDaily;
    };
    // total stays 990 whatever is cancelled. cancelled sums only the ids that exist, so "zz" adds
    // nothing. newDaily is what remains over 30 days: (990 - 60) / 30 = 31.
    const Case cases[] = {
        {{}, 0, 33},
        {{"a", "b", "c"}, 990, 0},
        {{"zz"}, 0, 33},
        {{"b", "zz"}, 60, 31},
    };
    for (const Case& c : cases) {
        WhatIf w(list, c.ids);
        EXPECT_EQ(w.total, 990.0);
        EXPECT_EQ(w.cancelled, c.cancelled);
        EXPECT_EQ(w.newDaily(), c.newDaily);
    }
}

TEST(ByCategory, LargestFirstAndEqualTotalsKeepFirstMetOrder) {
    // Rent is 500 + 300 = 800, which ties Debt. Rent was met first, so it stays ahead. "rent" is a
    // separate category because names are compared exactly.
    auto totals = byCategory({expense("1", "Rent", 500), expense("2", "Other", 20), expense("3", "Rent", 300),
                              expense("4", "Debt", 800), expense("5", "rent", 1)});
    const std::vector<std::pair<std::string, double>> expected = {
        {"Rent", 800}, {"Debt", 800}, {"Other", 20}, {"rent", 1}};
    EXPECT_EQ(totals, expected);
    EXPECT_TRUE(byCategory({}).empty());
}

TEST(ByCategory, NanTotalSortsLastWithoutBreakingTheOrder) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares false with every number. Even so, the finite totals still come out descending
    // (9, 5, 1) and the NaN total of B is placed last.
    auto totals = byCategory(
        {expense("1", "A", 5), expense("2", "B", nan), expense("3", "C", 9), expense("4", "D", 1)});
    ASSERT_EQ(totals.size(), 4u);
    EXPECT_EQ(totals[0].first, "C");
    EXPECT_EQ(totals[1].first, "A");
    EXPECT_EQ(totals[2].first, "D");
    EXPECT_EQ(totals[3].first, "B");
    EXPECT_TRUE(std::isnan(totals[3].second));
}

} // namespace
