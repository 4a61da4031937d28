/*
 * Tests the pure functions that turn burn history into the history screen's texts: month names,
 * one list row per month with its change against the month before, and the whole content with
 * chart bars and list rows built from raw records and a local "now". Records are grouped by
 * calendar month and records dated after "now" are dropped. The chart runs oldest to newest while
 * the list runs newest to oldest, and each row compares its month with the next older one. No
 * window is created; each check is on returned values.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/money.h"
#include "ui/history/history_content.h"
#include "ui/history/history_rows.h"

namespace tallowick::ui {
namespace {

using namespace std::chrono;

// The day defaults to 1, so ymd(2026, 3) is the first of March 2026; most callers here only care
// about the month.
Date ymd(int y, unsigned m, unsigned d = 1) {
    return year(y) / month(m) / day(d);
}

// Hour 12 of the given local date, used as "now" for historyContent; the other fields keep
// LocalDateTime's defaults.
LocalDateTime noon(Date date) {
    LocalDateTime t;
    t.date = date;
    t.hour = 12;
    return t;
}

// A one-character minus sign, distinct from the ASCII hyphen, which negative changes are expected
// to start with.
const QString minus = QString(QChar(0x2212));

TEST(HistoryMonthText, FullNameAndFourDigitYearInEitherLanguage) {
    struct Case {
        Date date;
        const char* lang;
        const char* text;
    };
    // The year is padded to four digits, so year 987 gives "0987", and French names start with a
    // capital in this form.
    const Case cases[] = {
        {ymd(2026, 3), "en", "March 2026"},          {ymd(2026, 3), "fr", "Mars 2026"},
        {ymd(2026, 2), "fr", "F\u00E9vrier 2026"},   {ymd(2026, 8), "fr", "Ao\u00FBt 2026"},
        {ymd(2025, 12), "fr", "D\u00E9cembre 2025"}, {ymd(2025, 1), "fr", "Janvier 2025"},
        {ymd(2026, 8), "de", "August 2026"},         {ymd(987, 5), "en", "May 0987"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(longMonth(c.date, c.lang), c.text) << c.text;
}

TEST(HistoryMonthRow, ChangeAgainstTheMonthBeforeRoundedWithItsSign) {
    struct Case {
        std::optional<double> previous;
        double average;
        Trend trend;
        QString change;
    };
    // The trend follows the change once rounded to a whole percent, halves away from zero. 100 to
    // 100.49 is +0.49%, which rounds to 0 and is flat; 100.5 is +0.5%, which rounds to +1 and is
    // up; 97.5 is -2.5%, shown as minus 3%. No previous month, or a previous average of 0, gives
    // Trend::none and an empty change.
    const Case cases[] = {
        {100, 100.49, Trend::flat, QStringLiteral("0%")},
        {100, 99.51, Trend::flat, QStringLiteral("0%")},
        {100, 100, Trend::flat, QStringLiteral("0%")},
        {100, 100.5, Trend::up, QStringLiteral("+1%")},
        {100, 112.4, Trend::up, QStringLiteral("+12%")},
        {100, 97.5, Trend::down, minus + QStringLiteral("3%")},
        {100, 0, Trend::down, minus + QStringLiteral("100%")},
        {0, 25, Trend::none, QString()}, // a previous average of 0 shows no change
        {std::nullopt, 25, Trend::none, QString()},
    };
    const Translator t("en");
    for (const Case& c : cases) {
        // Only the previous month's average is read; its date, February, sits just before the
        // row's month.
        std::optional<MonthBurn> previous;
        if (c.previous)
            previous = MonthBurn{ymd(2026, 2), *c.previous};
        const MonthRow row = monthRow({ymd(2026, 3), c.average}, previous, QStringLiteral("$"), "en", t);
        EXPECT_EQ(row.trend, c.trend) << c.average;
        EXPECT_EQ(row.change, c.change) << c.average;
        // An icon exists exactly for the trends that have a change; Trend::none has none.
        EXPECT_EQ(trendIcon(row.trend).isEmpty(), c.trend == Trend::none);
    }
    EXPECT_EQ(trendIcon(Trend::up), QStringLiteral("trending_up"));
    // Up and down each get a fixed colour, while flat gets an invalid QColor, meaning no tint.
    EXPECT_EQ(trendColor(Trend::up), QColor::fromRgba(0xFFE11D48));
    EXPECT_EQ(trendColor(Trend::down), QColor::fromRgba(0xFF4CAF50));
    EXPECT_FALSE(trendColor(Trend::flat).isValid());
}

TEST(HistoryMonthRow, TitleAndAverageInTheChosenLanguage) {
    const MonthRow en =
        monthRow({ymd(2026, 3), 1234.5}, std::nullopt, QStringLiteral("$"), "en", Translator("en"));
    EXPECT_EQ(en.title, QStringLiteral("March 2026"));
    // The average is formatted as money with the symbol in front, thousands grouped and two
    // decimals.
    EXPECT_EQ(en.subtitle, QStringLiteral("$1,234.50 a day on average"));

    // The global current language is switched to French only for this call and put back at once,
    // so the tests that follow still see English.
    setCurrentLang("fr");
    const MonthRow fr =
        monthRow({ymd(2026, 3), 1234.5}, std::nullopt, QStringLiteral("\u20AC"), "fr", Translator("fr"));
    setCurrentLang("en");
    EXPECT_EQ(fr.title, QStringLiteral("Mars 2026"));
    // French money groups thousands with a narrow no-break space and uses a comma for decimals.
    EXPECT_EQ(fr.subtitle, QString::fromUtf8("\u20AC1\u202F234,50 par jour en moyenne"));
}

TEST(HistoryContent, MonthsOldestFirstOnTheChartAndNewestFirstInTheList) {
    // Newest first, as the data gives them.
    const std::vector<BurnRecord> history{
        {"2026-03-01", 30, 900, "USD"}, {"2026-02-01", 20, 600, "USD"}, {"2026-01-10", 10, 300, "USD"}};
    // The second field of each record is what a bar shows: 10, 20 and 30 for January, February and
    // March.
    const HistoryContent en =
        historyContent(history, noon(ymd(2026, 3, 10)), Translator("en"), "en", QStringLiteral("$"));
    EXPECT_EQ(en.title, QStringLiteral("Burn history"));
    ASSERT_EQ(en.chart.bars.items.size(), 3u);
    EXPECT_EQ(en.chart.bars.items[0], (HistoryBar{QStringLiteral("Jan"), 10, false}));
    EXPECT_EQ(en.chart.bars.items[1], (HistoryBar{QStringLiteral("Feb"), 20, false}));
    // Only the bar for the month that holds "now" (March 10) is marked current.
    EXPECT_EQ(en.chart.bars.items[2], (HistoryBar{QStringLiteral("Mar"), 30, true}));
    EXPECT_EQ(en.chart.symbol, QStringLiteral("$"));

    ASSERT_EQ(en.rows.size(), 3u);
    EXPECT_EQ(en.rows[0].title, QStringLiteral("March 2026"));
    // Rows run newest first and each compares with the next older month: March's 30 against
    // February's 20 is +50%, and February's 20 against January's 10 is +100%.
    EXPECT_EQ(en.rows[0].change, QStringLiteral("+50%"));
    EXPECT_EQ(en.rows[1].change, QStringLiteral("+100%"));
    EXPECT_EQ(en.rows[2].trend, Trend::none); // the oldest month has nothing to compare with

    const HistoryContent fr =
        historyContent(history, noon(ymd(2026, 3, 10)), Translator("fr"), "fr", QStringLiteral("$"));
    // Short French month labels are lower case and carry their own abbreviation dots.
    EXPECT_EQ(fr.chart.bars.items[0].label, QStringLiteral("janv."));
    EXPECT_EQ(fr.chart.bars.items[1].label, QString::fromUtf8("f\u00E9vr."));
    EXPECT_EQ(fr.rows[2].title, QStringLiteral("Janvier 2026"));
}

TEST(HistoryContent, NoRecordUpToTodayGivesTheEmptyText) {
    // An empty history, and one whose records all fall after March 10, 2026 (one of them only a
    // day later, in the same month), both end with nothing to show.
    const std::vector<std::vector<BurnRecord>> histories{
        {}, {{"2026-03-11", 10, 300, "USD"}, {"2027-01-01", 10, 300, "USD"}}, // dated after today only
    };
    for (const auto& history : histories) {
        const HistoryContent c =
            historyContent(history, noon(ymd(2026, 3, 10)), Translator("en"), "en", QStringLiteral("$"));
        EXPECT_TRUE(c.chart.bars.items.empty());
        EXPECT_TRUE(c.rows.empty());
        EXPECT_EQ(c.emptyText, QStringLiteral("No history yet.\nUpdate your burn to start tracking."));
    }
}

TEST(HistoryContent, TenYearsOfDailyRecordsAndFutureOnesEndAtTheCurrentMonth) {
    const Date today = ymd(2026, 3, 10);
    std::vector<BurnRecord> history;
    // Daily values cycle through 10 to 16, so any month's average stays below 17.
    for (int i = 0; i < 3650; ++i)
        history.push_back({dateKey(addDays(today, -i)), 10.0 + i % 7, 300, "USD"});
    // Fifty records 40 days apart after today, each far above the rest; if any were counted, a bar
    // would exceed 17.
    for (int i = 1; i <= 50; ++i)
        history.push_back({dateKey(addDays(today, i * 40)), 99999, 300, "USD"});

    // 121 is ten years of twelve months plus the current month.
    const HistoryContent c =
        historyContent(history, noon(today), Translator("en"), "en", QStringLiteral("$"));
    // From March 2016 (the 3,650th day back is 2016-03-13) to March 2026.
    ASSERT_EQ(c.chart.bars.items.size(), 121u);
    EXPECT_EQ(c.rows.front().title, QStringLiteral("March 2026"));
    EXPECT_EQ(c.rows.back().title, QStringLiteral("March 2016"));
    for (const HistoryBar& bar : c.chart.bars.items)
        EXPECT_LT(bar.value, 17) << bar.label.toStdString();
    // The newest bar is the current month even though records exist for later dates.
    EXPECT_TRUE(c.chart.bars.items.back().current);
}

} // namespace
} // namespace tallowick::ui
