/*
 * Checks insights computed from daily burn history and the current local time. monthlyBurn
 * averages a per-day value over each calendar month up to today. monthTrend compares the current
 * month with the previous one. freedomDays turns savings into whole days of burn. nextRenewals
 * lists upcoming renewal dates, and PriceInBurn expresses a price as days and hours of burn.
 * History dates are YYYY-MM-DD text, so unreadable dates are part of the inputs tested.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "core/insights.h"

using namespace tallowick;
using namespace std::chrono;

namespace {

// Only the date and the daily amount vary between records; the currency is always USD.
BurnRecord record(std::string date, double daily) {
    return BurnRecord{std::move(date), daily, daily * 30, "USD"};
}

// Defaults to noon, so the hour only matters in the cases that set it.
LocalDateTime at(Date date, int hour = 12) {
    return LocalDateTime{date, hour, 0, 0, 0};
}

// months pairs the first day of each month with the average expected for it, in ascending order.
struct WalkCase {
    const char* name;
    std::vector<BurnRecord> history;
    LocalDateTime now;
    std::vector<std::pair<Date, double>> months;
};

TEST(MonthlyBurn, WalksCalendarDaysCarryingTheLastValue) {
    // In "carry into the next month" the records are unordered and are walked by date. January
    // runs from the 10th to the 31st at 2, giving 2.0, and days before the first record count
    // nowhere. February runs 4 days at 2 and then 6 days at 4 up to today inclusive: (8 + 24) / 10
    // = 3.2. For October in the daylight-saving case, days 1 to 23 carry 3 and days 24 to 31 carry
    // 2.
    const WalkCase cases[] = {
        {"no record", {}, at(2026y / 2 / 10d), {}},
        {"carry into the next month",
         {record("2026-02-05", 4.0), record("2026-01-10", 2.0)},
         at(2026y / 2 / 10d),
         {{2026y / 1 / 1d, 2.0}, {2026y / 2 / 1d, 3.2}}},
        {"only this month",
         {record("2026-02-03", 6.0), record("2026-02-09", 3.0)},
         at(2026y / 2 / 10d),
         {{2026y / 2 / 1d, (6.0 * 6 + 3.0 * 2) / 8}}},
        {"later record of a date replaces the earlier",
         {record("2026-02-09", 100.0), record("2026-02-09", 1.0)},
         at(2026y / 2 / 10d),
         {{2026y / 2 / 1d, 1.0}}},
        {"every record after today",
         {record("2026-02-11", 5.0), record("2026-03-01", 5.0)},
         at(2026y / 2 / 10d),
         {}},
        {"records after today are never reached",
         {record("2026-02-08", 2.0), record("2026-02-11", 50.0)},
         at(2026y / 2 / 10d, 23),
         {{2026y / 2 / 1d, 2.0}}},
        {"across the new year",
         {record("2025-12-30", 1.0), record("2026-01-02", 4.0)},
         at(2026y / 1 / 3d, 0),
         {{2025y / 12 / 1d, 1.0}, {2026y / 1 / 1d, 3.0}}},
        {"over both daylight saving changes",
         {record("2026-03-28", 1.0), record("2026-03-30", 3.0), record("2026-10-24", 2.0)},
         at(2026y / 11 / 2d),
         {{2026y / 3 / 1d, 2.0},
          {2026y / 4 / 1d, 3.0},
          {2026y / 5 / 1d, 3.0},
          {2026y / 6 / 1d, 3.0},
          {2026y / 7 / 1d, 3.0},
          {2026y / 8 / 1d, 3.0},
          {2026y / 9 / 1d, 3.0},
          {2026y / 10 / 1d, (23 * 3.0 + 8 * 2.0) / 31},
          {2026y / 11 / 1d, 2.0}}},
        {"dates that do not parse are skipped",
         {record("", 9.0), record("0000-00-00", 9.0), record("2026-1-05", 9.0), record("2026-02-30", 9.0),
          record("garbage", 9.0), record("2026-02-08", 2.0), record("2026-02-08T00:00", 9.0)},
         at(2026y / 2 / 10d),
         {{2026y / 2 / 1d, 2.0}}},
        {"only dates that do not parse", {record("yesterday", 1.0)}, at(2026y / 2 / 10d), {}},
    };
    for (const WalkCase& c : cases) {
        // A record dated after today never takes effect. For two records on one date, the later
        // one in the list wins. Dates that fail to parse are skipped, and if none parse the result
        // is empty.
        auto months = monthlyBurn(c.history, c.now);
        ASSERT_EQ(months.size(), c.months.size()) << c.name;
        for (std::size_t i = 0; i < months.size(); ++i) {
            EXPECT_EQ(months[i].month, c.months[i].first) << c.name << " " << i;
            EXPECT_EQ(months[i].average, c.months[i].second) << c.name << " " << i;
        }
    }
}

TEST(MonthTrend, ComparesTheCurrentMonthWithThePrevious) {
    // This is the same history as the carry case: (3.2 - 2.0) / 2.0 * 100 = 60. EXPECT_DOUBLE_EQ
    // allows for rounding in that quotient.
    auto trend = monthTrend({record("2026-01-10", 2.0), record("2026-02-05", 4.0)}, at(2026y / 2 / 10d));
    ASSERT_TRUE(trend.has_value());
    EXPECT_EQ(trend->current, 3.2);
    EXPECT_EQ(trend->previous, 2.0);
    EXPECT_DOUBLE_EQ(trend->percent(), 60);
    EXPECT_FALSE(trend->down());

    // No trend is returned when the previous month has no average or its average is zero or
    // negative, or when every record lies after today.
    const std::pair<const char*, std::vector<BurnRecord>> none[] = {
        {"no record", {}},
        {"only this month", {record("2026-02-01", 5.0)}},
        {"previous month at zero", {record("2026-01-20", 0.0), record("2026-02-02", 5.0)}},
        {"previous month negative", {record("2026-01-20", -1.0), record("2026-02-02", 5.0)}},
        {"everything after today", {record("2026-02-20", 1.0), record("2026-03-02", 5.0)}},
    };
    for (const auto& [name, history] : none) {
        EXPECT_FALSE(monthTrend(history, at(2026y / 2 / 10d)).has_value()) << name;
    }
}

TEST(MonthTrend, PercentAndDown) {
    // percent is (current - previous) / previous * 100, for example (90 - 100) / 100 * 100 = -10.
    // down holds only when the result is negative. A previous value of zero gives 0 rather than an
    // infinite percentage.
    const std::tuple<double, double, double, bool> cases[] = {
        {90, 100, -10, true}, {100, 100, 0, false}, {150, 100, 50, false}, {5, 0, 0, false}, {0, 0, 0, false},
    };
    for (auto [current, previous, percent, down] : cases) {
        MonthTrend t{current, previous};
        EXPECT_EQ(t.percent(), percent);
        EXPECT_EQ(t.down(), down);
    }
}

TEST(FreedomDays, WholeDaysTheSavingsCover) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The days are savings over daily burn, floored: 1000 / (3000 / 30) = 10, 1099.99 gives
    // 10.9999, which floors to 10, and 50 gives 0. Missing, zero, negative or NaN savings, or burn
    // that is not positive, give no value. 9.3e18 days at 1 a day exceed LLONG_MAX and clamp to
    // it, while 9.2e18 still fits.
    const std::tuple<std::optional<double>, double, std::optional<long long>> cases[] = {
        {1000, 3000, 10},           {50, 3000, 0},
        {1099.99, 3000, 10},        {0, 3000, std::nullopt},
        {-5, 3000, std::nullopt},   {std::nullopt, 3000, std::nullopt},
        {1000, 0, std::nullopt},    {1000, -30, std::nullopt},
        {nan, 3000, std::nullopt},  {1000, nan, std::nullopt},
        {1e308, 1e-300, LLONG_MAX}, {inf, 3000, LLONG_MAX},
        {9.3e18, 30, LLONG_MAX},    {9.2e18, 30, 9200000000000000000LL},
    };
    for (const auto& [savings, monthly, days] : cases) {
        // value_or(-1) only labels the failure message.
        EXPECT_EQ(freedomDays(savings, Burn{monthly}), days) << savings.value_or(-1) << " " << monthly;
    }
}

TEST(NextRenewals, ClampedDayFromTheStartDate) {
    struct Case {
        int day;
        LocalDateTime from;
        int count;
        std::vector<Date> dates;
    };
    // The day is clamped into the month: 31 gives 28 in February 2025, 29 in February 2028 and 30
    // in April. INT_MAX gives the month's last day, and 0 or INT_MIN give the 1st. The start date
    // counts when its day is not yet past, whatever the hour. Otherwise the first date is in the
    // next month, which can fall in the next year. Clamping in one month does not carry into the
    // next. A count of zero or less gives an empty list.
    const Case cases[] = {
        {31, at(2025y / 2 / 10d), 3, {2025y / 2 / 28d, 2025y / 3 / 31d, 2025y / 4 / 30d}},
        {10, at(2025y / 2 / 10d, 18), 1, {2025y / 2 / 10d}},
        {5, at(2025y / 2 / 10d), 2, {2025y / 3 / 5d, 2025y / 4 / 5d}},
        {15, at(2025y / 12 / 20d), 1, {2026y / 1 / 15d}},
        {31, at(2028y / 2 / 1d), 2, {2028y / 2 / 29d, 2028y / 3 / 31d}},
        {30, at(2026y / 1 / 31d), 2, {2026y / 2 / 28d, 2026y / 3 / 30d}},
        {INT_MAX, at(2026y / 4 / 1d), 1, {2026y / 4 / 30d}},
        {0, at(2026y / 4 / 1d), 2, {2026y / 4 / 1d, 2026y / 5 / 1d}},
        {INT_MIN, at(2026y / 4 / 2d), 1, {2026y / 5 / 1d}},
        {12, at(2026y / 4 / 1d), 0, {}},
        {12, at(2026y / 4 / 1d), -3, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nextRenewals(c.day, c.from, c.count), c.dates) << c.day << " " << dateKey(c.from.date);
    }
}

TEST(PriceInBurn, DaysAndHoursOfBurn) {
    // days is price over daily burn: 50 / (3000 / 30) = 0.5, and hours is days * 24 = 12. Likewise
    // 25 / 10 = 2.5 days and 60 hours. Zero or negative burn, or a zero price, gives 0 for both.
    const std::tuple<double, double, double, double> cases[] = {
        {3000, 50, 0.5, 12}, {0, 50, 0, 0}, {-300, 50, 0, 0}, {3000, 0, 0, 0}, {300, 25, 2.5, 60},
    };
    for (auto [monthly, price, days, hours] : cases) {
        PriceInBurn p(Burn{monthly}, price);
        EXPECT_EQ(p.days, days) << monthly << " " << price;
        EXPECT_EQ(p.hours, hours) << monthly << " " << price;
    }
}

} // namespace
