/*
 * Checks the pure formatting functions behind each carousel page against fixed inputs. Each test
 * builds expenses with the local helper, calls one figures function with a currency symbol and a
 * translator, and compares the resulting QStrings as std::string. The expected texts carry the
 * arithmetic: a monthly total spread over 30 days and 24 hours, so 300 a month reads as 10 a day.
 * Time-based cases build time points from local wall-clock values, so the relative-day test pins
 * the process time zone to Paris for its length. The share test switches the global language and
 * sets it back before it returns.
 */
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/dates.h"
#include "core/money.h"
#include "core/records.h"
#include "l10n/translations.h"
#include "ui/carousel/carousel_figures.h"
#include "ui/carousel/carousel_numbers.h"

namespace tallowick::ui {
namespace {

using namespace std::chrono_literals;

// Makes an expense whose name is its id. The id is copied into e.id before being moved into
// e.name, so both fields hold the same text; the category defaults to "Other".
Expense expense(std::string id, double amount, std::string category = "Other") {
    Expense e;
    e.id = id;
    e.name = std::move(id);
    e.amount = amount;
    e.category = std::move(category);
    return e;
}

// Builds a time point from a wall-clock time in the process's current time zone, so the result
// depends on TZ at the moment of the call.
TimePoint local(int y, unsigned m, unsigned d, int h, int min = 0) {
    return fromLocal(LocalDateTime{std::chrono::year(y) / m / d, h, min, 0, 0});
}

// Converts to std::string so that a failed EXPECT_EQ prints both texts readably.
std::string s(const QString& text) {
    return text.toStdString();
}

// Shared translators: every figures call takes one, and the English one supplies the labels
// checked below.
const Translator en("en");
const Translator fr("fr");

TEST(PlainNumbers, WriteAPointNoGroupingAndRoundHalvesAwayFromZero) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    // The 0.35 case has no exact binary form and sits just under the tie, so it rounds down even
    // though halves go away from zero. -0.04 prints as 0.0 with no minus sign, and 1234567 has no
    // group separators.
    const Case cases[] = {
        {0.25, 1, "0.3"}, // an exact tie: half to even would give 0.2
        {0.35, 1, "0.3"}, // stored just below the tie
        {2.5, 0, "3"},      {-2.5, 0, "-3"},           {-0.04, 1, "0.0"},   {1234.567, 2, "1234.57"},
        {12.5, 2, "12.50"}, {1234567.0, 0, "1234567"}, {100.0, 1, "100.0"}, {0.0, 1, "0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s(plainFixed(c.value, c.decimals)), c.text) << c.value << " with " << c.decimals;
    EXPECT_EQ(s(plainFloor(27.99)), "27");
    // Rounds toward minus infinity, so -0.5 gives -1, not 0.
    EXPECT_EQ(s(plainFloor(-0.5)), "-1");
}

TEST(MainView, ThreeHundredAMonthInTheChosenCurrency) {
    // 200 + 100 = 300 a month. That is 300 / 30 = 10 a day, 10 / 24 ≈ 0.4167 an hour (shown as
    // 0.42), and 10 × 7 = 70 a week.
    const std::vector<Expense> expenses{expense("rent", 200), expense("phone", 100)};
    struct Case {
        const char* symbol;
        const char* perDay;
        const char* perHour;
        const char* perWeek;
        const char* monthly;
    };
    // Yen is written with no decimals, so the hourly 0.4167 becomes ¥0. A symbol of several
    // letters, such as CHF, is followed by a space.
    const Case cases[] = {
        {"$", "$10.00", "$0.42", "$70.00", "$300.00"},
        {"¥", "¥10", "¥0", "¥70", "¥300"},
        {"CHF", "CHF 10.00", "CHF 0.42", "CHF 70.00", "CHF 300.00"},
    };
    for (const Case& c : cases) {
        const MainFigures f = mainFigures(expenses, c.symbol, en);
        EXPECT_EQ(s(f.perDay), c.perDay);
        EXPECT_EQ(s(f.perHour), c.perHour);
        EXPECT_EQ(s(f.perWeek), c.perWeek);
        EXPECT_EQ(s(f.totalMonthly), c.monthly);
    }
    const MainFigures f = mainFigures(expenses, "$", en);
    EXPECT_EQ(s(f.youBurn), "You burn");
    EXPECT_EQ(s(f.perHourLabel), "Per Hour");
    EXPECT_EQ(s(f.totalMonthlyLabel), "Total Monthly");
}

TEST(SleepView, EightHoursOfTheBurnAndAThirdOfIt) {
    // 900 a month is 30 a day and 1.25 an hour. Eight hours of that is 10.00, and 8 of 24 hours
    // gives the 33% share.
    const SleepFigures f = sleepFigures({expense("rent", 900)}, "$", en);
    EXPECT_EQ(s(f.title), "WHILE YOU SLEEP");
    EXPECT_EQ(s(f.cost), "$10.00");
    EXPECT_EQ(s(f.perHourLine), "8 hours of sleep × $1.25 per hour");
    EXPECT_EQ(s(f.shareLine), "33% of your tallowick");

    // A zero burn gives $0.00 and a share of 0%.
    const SleepFigures zero = sleepFigures({expense("free", 0)}, "$", en);
    EXPECT_EQ(s(zero.cost), "$0.00");
    EXPECT_EQ(s(zero.shareLine), "0% of your tallowick");
}

TEST(WhatIfView, SummaryFollowsTheTickedIds) {
    const std::vector<Expense> expenses{expense("a", 100), expense("b", 200)};

    // With nothing ticked the summary is hidden. Every expense still gets a row, in input order,
    // with its formatted amount.
    const WhatIfFigures none = whatIfFigures(expenses, {}, "$", en);
    EXPECT_FALSE(none.summaryShown);
    ASSERT_EQ(none.rows.size(), 2u);
    EXPECT_EQ(s(none.rows[1].name), "b");
    EXPECT_EQ(s(none.rows[1].amount), "$200.00");
    EXPECT_FALSE(none.rows[0].ticked);

    // Ticking a removes 100 of the 300 monthly. That leaves 200 / 30 = 6.67 a day, saves 3.33 a
    // day and 100 a month, and 100 / 300 = 33.3% less.
    const WhatIfFigures one = whatIfFigures(expenses, {"a"}, "$", en);
    EXPECT_TRUE(one.summaryShown);
    EXPECT_TRUE(one.rows[0].ticked);
    EXPECT_FALSE(one.rows[1].ticked);
    EXPECT_EQ(s(one.newBurn), "New burn : $6.67 per day");
    EXPECT_EQ(s(one.savings), "Daily saving : $3.33 · Monthly saving : $100.00");
    EXPECT_EQ(s(one.lessBurn), "33.3% less burn. But you probably won't cancel it.");

    // The order of the ticked ids does not matter. Ticking both leaves 0 a day and a 100.0% cut.
    const WhatIfFigures all = whatIfFigures(expenses, {"b", "a"}, "$", en);
    EXPECT_EQ(s(all.newBurn), "New burn : $0.00 per day");
    EXPECT_EQ(s(all.lessBurn).substr(0, 7), "100.0% ");

    // An id whose expense was deleted keeps the summary; only present expenses count.
    const WhatIfFigures gone = whatIfFigures(expenses, {"deleted"}, "$", en);
    EXPECT_TRUE(gone.summaryShown);
    EXPECT_EQ(s(gone.savings), "Daily saving : $0.00 · Monthly saving : $0.00");
    EXPECT_EQ(s(gone.lessBurn).substr(0, 5), "0.0% ");

    // A total of zero with its only expense ticked still reads 0.0%.
    const WhatIfFigures zero = whatIfFigures({expense("z", 0)}, {"z"}, "$", en);
    EXPECT_EQ(s(zero.lessBurn).substr(0, 5), "0.0% ");
}

// The Paris zone for the length of a test, whatever the process was started with.
class ParisTime {
  public:
    // Keeps any TZ value already set so the destructor can restore it. tzset makes the C library
    // reread TZ straight away.
    ParisTime() : saved_(std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt) {
        setenv("TZ", "Europe/Paris", 1);
        tzset();
    }
    // Puts back the saved zone, or removes TZ if none was set, then calls tzset again so that
    // later tests see the original zone.
    ~ParisTime() {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

  private:
    // Empty when TZ was unset at construction.
    std::optional<std::string> saved_;
};

TEST(RecentDays, RelativeLabelsCountWhole24HourPeriods) {
    // Made before any call to local(), because the time points below are computed in the Paris
    // zone.
    const ParisTime paris;
    const TimePoint noon = local(2026, 3, 10, 12);
    struct Case {
        const char* date;
        TimePoint now;
        const Translator* t;
        const char* label;
    };
    // From 2026-03-09 00:00 to 2026-03-10 00:30 is 24.5 hours, which is one whole period, so the
    // label is Yesterday. Dates not in year-month-day form, and dates after now, come back
    // unchanged.
    const Case cases[] = {
        {"2026-03-10", noon, &en, "Today"},
        {"2026-03-09", noon, &en, "Yesterday"},
        {"2026-03-07", noon, &en, "3 days ago"},
        {"2026-03-07", noon, &fr, "3 jours"},
        {"2026-03-09", local(2026, 3, 10, 0, 30), &en, "Yesterday"},
        // 2026-03-29 has 23 hours in Paris: half past midnight after it is still under 24 hours.
        {"2026-03-29", local(2026, 3, 30, 0, 30), &en, "Today"},
        {"10/03/2026", noon, &en, "10/03/2026"},
        {"2026-03-12", noon, &en, "2026-03-12"}, // still to come
    };
    for (const Case& c : cases)
        EXPECT_EQ(s(relativeDay(c.date, c.now, *c.t)), c.label) << c.date;
}

TEST(RecentDays, SevenNewestWithBarsOfTheLargest) {
    const TimePoint now = local(2026, 3, 10, 12);
    // Starts on 2026-03-10, and each following amount is one day earlier. The third field is the
    // amount times 30.
    auto history = [](std::vector<double> amounts) {
        std::vector<BurnRecord> records;
        Date day = std::chrono::year(2026) / 3 / 10;
        for (double a : amounts) {
            records.push_back(BurnRecord{dateKey(day), a, a * 30, "USD"});
            day = addDays(day, -1);
        }
        return records;
    };

    // With no records there are no rows, and both the empty text and the footer are set.
    const RecentDaysFigures empty = recentDaysFigures({}, "$", en, now);
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(s(empty.emptyText), "No history yet.\nUpdate your burn to start tracking.");
    EXPECT_EQ(s(empty.footer), "Keep tracking to see progress.");

    const RecentDaysFigures one = recentDaysFigures(history({12}), "$", en, now);
    ASSERT_EQ(one.rows.size(), 1u);
    // A single record is its own largest amount, so its bar is full.
    EXPECT_EQ(one.rows[0].fraction, 1.0);
    EXPECT_EQ(s(one.footer), "Keep tracking to see progress.");

    // Only the seven newest of nine records are kept, so both 99s drop out. Bars are shares of the
    // largest kept amount, 20: 10 → 0.5, 5 → 0.25, 1 → 0.05, and the negative -4 gives 0, as zero
    // does.
    const RecentDaysFigures many = recentDaysFigures(history({10, 20, 5, 0, -4, 1, 2, 99, 99}), "$", en, now);
    ASSERT_EQ(many.rows.size(), 7u);
    EXPECT_EQ(s(many.rows[0].label), "Today");
    EXPECT_EQ(s(many.rows[6].label), "6 days ago");
    EXPECT_EQ(s(many.rows[1].amount), "$20.00");
    const double fractions[] = {0.5, 1.0, 0.25, 0.0, 0.0, 0.05, 0.1};
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_DOUBLE_EQ(many.rows[i].fraction, fractions[i]) << i;
    EXPECT_EQ(s(many.footer), "Showing last 7 days only.");

    // When every amount is zero, every bar is empty.
    for (const RecentDayRow& row : recentDaysFigures(history({0, 0}), "$", en, now).rows)
        EXPECT_EQ(row.fraction, 0.0);
}

TEST(AnalyticsView, SharesOfTheMonthlyTotalByCategory) {
    // 620 + 250 + 130 = 1000, so rent is 62%. Bar fractions are measured against the largest row
    // (620), not the total. The money format here groups thousands, unlike the plain numbers.
    const AnalyticsFigures f = analyticsFigures(
        {expense("flat", 620, "Rent"), expense("tv", 250, "Subscriptions"), expense("cat", 130, "Pets")}, "$",
        en);
    EXPECT_EQ(s(f.totalLine), "Total Monthly Burn : $1,000.00");
    ASSERT_EQ(f.rows.size(), 3u);
    EXPECT_EQ(s(f.rows[0].category), "Rent");
    EXPECT_EQ(s(f.rows[0].amountAndShare), "$620.00 · 62%");
    EXPECT_EQ(f.rows[0].fraction, 1.0);
    EXPECT_DOUBLE_EQ(f.rows[1].fraction, 250.0 / 620.0);
    EXPECT_EQ(s(f.rows[2].category), "catPets"); // no text of its own: the key
    EXPECT_EQ(s(f.verdict), "Rent consumes 62% of your monthly burn");

    // All-zero amounts give 0% shares and empty bars, and the verdict still names Rent.
    const AnalyticsFigures zero =
        analyticsFigures({expense("a", 0, "Rent"), expense("b", 0, "Debt")}, "$", en);
    EXPECT_EQ(s(zero.rows[1].amountAndShare), "$0.00 · 0%");
    EXPECT_EQ(zero.rows[0].fraction, 0.0);
    EXPECT_EQ(s(zero.verdict), "Rent consumes 0% of your monthly burn");

    // With no expenses the verdict is empty.
    EXPECT_TRUE(analyticsFigures({}, "$", en).verdict.isEmpty());
}

TEST(RealityView, EverydayItemsForABurnOfOneHundredADay) {
    // 3000 a month is 100 a day. Each index from 0 to 5 picks one item, and the count is how many
    // whole items 100 buys.
    const std::vector<Expense> expenses{expense("all", 3000)};
    const char* counts[] = {"20", "8", "28", "6", "12", "10"};
    const char* items[] = {"cups of coffee", "avocado toasts",  "pizza slices",
                           "movie tickets",  "glasses of wine", "cheap phone cases"};
    for (int i = 0; i < 6; ++i) {
        const RealityFigures f = realityFigures(expenses, i, "quote3", en);
        EXPECT_EQ(s(f.count), counts[i]) << i;
        EXPECT_EQ(s(f.item), items[i]) << i;
    }
    const RealityFigures f = realityFigures(expenses, 0, "quote1", en);
    EXPECT_EQ(s(f.icon), "coffee");
    // 100 a day at the assumed 25 an hour is 4.0 hours of work.
    EXPECT_EQ(s(f.workHours), "4.0 hours");
    EXPECT_EQ(s(f.breakEven), "Just to break even on existing. (assuming 25/h)");
    EXPECT_EQ(s(f.quote), "“Money you never see.”");

    // 104.7 / 30 = 3.49 a day buys no whole pizza slice, so the count floors to 0.
    EXPECT_EQ(s(realityFigures({expense("x", 104.7)}, 2, "quote1", en).count), "0"); // 3.49 a day
    const RealityFigures zero = realityFigures({expense("x", 0)}, 0, "quote1", en);
    EXPECT_EQ(s(zero.count), "0");
    EXPECT_EQ(s(zero.workHours), "0.0 hours");
}

TEST(LiveView, MoneyBurntSinceTheStart) {
    // 3000 a month is 100 a day, or 100 / 86400 ≈ 0.0011574 a second. So 75 s gives 0.0868, 61 min
    // (3660 s) gives 4.2361, and 999 ms gives 0.0012, while the elapsed text counts whole seconds
    // and never carries minutes into hours.
    const TimePoint start = local(2026, 3, 10, 12);
    struct Case {
        std::chrono::system_clock::duration after;
        const char* amount;
        const char* elapsed;
    };
    const Case cases[] = {
        {0s, "$0.0000", "in the last 0m 00s"},
        {75s, "$0.0868", "in the last 1m 15s"},
        {61min, "$4.2361", "in the last 61m 00s"},
        {-5s, "$0.0000", "in the last 0m 00s"}, // the clock went back
        {999ms, "$0.0012", "in the last 0m 00s"},
    };
    for (const Case& c : cases) {
        const LiveFigures f = liveFigures(3000, "$", en, start, start + c.after);
        EXPECT_EQ(s(f.amount), c.amount);
        EXPECT_EQ(s(f.elapsed), c.elapsed);
    }
    // The four decimals are kept for yen too, whereas the main view drops them.
    EXPECT_EQ(s(liveFigures(3000, "¥", en, start, start + 75s).amount), "¥0.0868");
    EXPECT_EQ(s(liveFigures(0, "$", en, start, start).evaporating),
              "Your money is evaporating.\nEven while you read this.");
}

TEST(ShareView, TextInDollarsFrancsCfaAndYen) {
    const QString web = QStringLiteral("https://example.test");
    struct Case {
        double monthly;
        const char* symbol;
        const Translator* t;
        const char* text;
    };
    // 375 / 30 = 12.50 a day. 150000 / 30 = 5000, written before FCFA with no decimals. 37037.01 /
    // 30 = 1234.567, which rounds to ¥1234.57 with no group separator.
    const Case cases[] = {
        {375, "$", &en,
         "I burn $12.50 per day just on fixed expenses. How about you? Track yours with Tallowick. "
         "https://example.test"},
        {150000, "FCFA", &en,
         "I burn 5000 FCFA per day just on fixed expenses. How about you? Track yours with Tallowick. "
         "https://example.test"},
        {37037.01, "¥", &en,
         "I burn ¥1234.57 per day just on fixed expenses. How about you? Track yours with Tallowick. "
         "https://example.test"},
        {0, "$", &en,
         "I burn $0.00 per day just on fixed expenses. How about you? Track yours with Tallowick. "
         "https://example.test"},
        {375, "€", &fr, "Je brûle €12.50 par jour rien qu'en dépenses fixes. Et vous ? https://example.test"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s(shareText({expense("all", c.monthly)}, c.symbol, *c.t, web)), c.text);

    // The amount is written without money's grouping or French comma.
    setCurrentLang("fr");
    // With the global language set to French, 45000 / 30 = 1500 is still written 1500.00. The
    // language is then set back to English so that later tests are unaffected.
    EXPECT_EQ(s(shareText({expense("all", 45000)}, "$", fr, web)).substr(0, 18), "Je brûle $1500.00");
    setCurrentLang("en");
}

} // namespace
} // namespace tallowick::ui
