/*
 * Unit tests of the pure text helpers behind the home cards: short numbers, localized short dates,
 * the month-over-month trend row, the currency picker entries, and the date that savings last
 * until. Each test feeds fixed values and compares exact results.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "ui/home/card_view_models.h"
#include "ui/home/home_texts.h"

namespace tallowick::ui {
namespace {

using namespace std::chrono;

TEST(HomeTexts, ShortNumbersHaveOneDecimalBelowTenAndNoneFromTen) {
    const std::pair<double, const char*> cases[] = {
        {0.5, "0.5"}, {2, "2.0"},   {9.9, "9.9"},      {9.96, "10.0"}, {0.05, "0.1"},
        {10.2, "10"}, {12.5, "13"}, {1234.56, "1235"}, {7.26, "7.3"},  {0, "0.0"},
    };
    // The decimal is chosen on the value before rounding: 9.96 is below 10, so it prints as 10.0
    // and not 10. Halves round up, so 12.5 gives 13.
    for (const auto& [value, text] : cases)
        EXPECT_EQ(shortNumber(value), QString::fromLatin1(text)) << value;
}

TEST(HomeTexts, DatesUseTheShortMonthNamesOfTheLanguage) {
    EXPECT_EQ(dateText(year(2026) / 2 / 3, "en"), QStringLiteral("Feb 3, 2026"));
    EXPECT_EQ(dateText(year(2026) / 2 / 3, "fr"), QStringLiteral("3 févr. 2026"));
    // German gets the English form.
    EXPECT_EQ(dateText(year(2026) / 12 / 31, "de"), QStringLiteral("Dec 31, 2026"));
    EXPECT_EQ(dateText(year(2027) / 8 / 15, "fr"), QStringLiteral("15 août 2027"));
}

TEST(HomeTexts, TheTrendRowHasAHalfPercentDeadBand) {
    using Kind = TrendRow::Kind;
    EXPECT_EQ(trendRow(std::nullopt), (TrendRow{Kind::None, 0}));
    // 201 against 200 is a 0.5% rise, on the edge of the band, and counts as Up with 1%. 100.4
    // against 100 is 0.4% and counts as Same. 87.6 against 100 is a 12.4% drop, shown as 12.
    EXPECT_EQ(trendRow(MonthTrend{201, 200}), (TrendRow{Kind::Up, 1}));
    EXPECT_EQ(trendRow(MonthTrend{199, 200}), (TrendRow{Kind::Down, 1}));
    EXPECT_EQ(trendRow(MonthTrend{100.4, 100}), (TrendRow{Kind::Same, 0}));
    EXPECT_EQ(trendRow(MonthTrend{99.6, 100}), (TrendRow{Kind::Same, 0}));
    EXPECT_EQ(trendRow(MonthTrend{150, 100}), (TrendRow{Kind::Up, 50}));
    EXPECT_EQ(trendRow(MonthTrend{87.6, 100}), (TrendRow{Kind::Down, 12}));
}

TEST(HomeTexts, TheCurrencyPickerHasTheTableAndAFallbackEntry) {
    const QStringList entries = currencyEntries();
    ASSERT_EQ(entries.size(), 57);
    EXPECT_EQ(entries[0], QStringLiteral("$ USD"));
    EXPECT_EQ(entries[1], QStringLiteral("€ EUR"));
    // Codes match exactly: an unknown code or a lowercase one falls back to index 0.
    EXPECT_EQ(entries[currencyEntryIndex("EUR")], QStringLiteral("€ EUR"));
    EXPECT_EQ(currencyEntryIndex("XOF"), 2);
    EXPECT_EQ(currencyEntryIndex("XYZ"), 0);
    EXPECT_EQ(currencyEntryIndex("eur"), 0);
}

TEST(HomeTexts, FreedomLastsUntilThatManyDaysOnTheTimeLine) {
    const auto at = [](int y, unsigned m, unsigned d, int h) {
        return fromLocal(LocalDateTime{year(y) / m / d, h, 0, 0, 0});
    };
    // Days are counted from the given local time, and zero days gives the same day.
    EXPECT_EQ(freedomUntilDate(at(2026, 3, 10, 12), 10), std::optional<Date>(year(2026) / 3 / 20));
    EXPECT_EQ(freedomUntilDate(at(2026, 3, 10, 12), 0), std::optional<Date>(year(2026) / 3 / 10));
    // 24-hour steps over the spring change (Paris, 29 March) end an hour later on the clock.
    EXPECT_EQ(freedomUntilDate(at(2026, 3, 28, 23) + minutes(30), 1),
              std::optional<Date>(year(2026) / 3 / 30));
    // Two million days still give a date; three million, and a count near the 64-bit limit, give
    // none.
    EXPECT_TRUE(freedomUntilDate(at(2026, 3, 10, 12), 2'000'000).has_value());
    EXPECT_EQ(freedomUntilDate(at(2026, 3, 10, 12), 3'000'000), std::nullopt);
    EXPECT_EQ(freedomUntilDate(at(2026, 3, 10, 12), 9'000'000'000'000'000'000LL), std::nullopt);
}

} // namespace
} // namespace tallowick::ui
