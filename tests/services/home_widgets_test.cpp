/*
 * Checks widgetSnapshot, which turns expenses, burn history, a local time, optional savings, a
 * currency symbol and a language into an ordered list of key and value pairs for a home-screen
 * widget. It also checks HomeWidgets, which hands such a list to the platform's home-widget bridge
 * and turns widget links into app routes. Snapshot tests build inputs with the helpers below and
 * compare single values by key, or the whole key order and value types. Service tests install a
 * FakeHomeWidgetBridge in the registry and check what it was asked to store, update and read, and
 * the route the service then holds.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QUrl>

#include <gtest/gtest.h>

#include "core/money.h"
#include "services/home_widgets.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

namespace tallowick {
namespace {

using namespace Qt::StringLiterals;
using test::runTask;

// The clock defaults to noon, so date-only cases need no time.
LocalDateTime at(int y, unsigned m, unsigned d, int h = 12, int min = 0, int s = 0, int us = 0) {
    LocalDateTime t;
    t.date = std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d);
    t.hour = h;
    t.minute = min;
    t.second = s;
    t.microsecond = us;
    return t;
}

// The name doubles as the id; with no renewal day the expense is left out of the renewal lines.
Expense expense(std::string name, double amount, std::optional<int> renewalDay = std::nullopt) {
    Expense e;
    e.id = name;
    e.name = std::move(name);
    e.amount = amount;
    e.currency = "EUR"; // never used: amounts take the chosen symbol
    e.renewalDay = renewalDay;
    return e;
}

// Returns the first pair with the key; a missing key records a failure but lets the test go on
// with an invalid QVariant.
QVariant valueOf(const WidgetSnapshot& snapshot, const QString& key) {
    for (const auto& [k, v] : snapshot) {
        if (k == key) {
            return v;
        }
    }
    ADD_FAILURE() << "no key " << key.toStdString();
    return {};
}

WidgetSnapshot snapshot(const std::vector<Expense>& expenses, const LocalDateTime& now,
                        std::optional<double> savings = std::nullopt,
                        const std::vector<BurnRecord>& history = {}, const std::string& lang = "en") {
    // The language is set for the call and put back to English after, so a French case does not
    // leak into later tests; the symbol is always "$".
    setCurrentLang(lang);
    WidgetSnapshot result = widgetSnapshot(expenses, history, now, savings, "$", Translator(lang));
    setCurrentLang("en");
    return result;
}

TEST(WidgetSnapshot, KeysTypesAndValues) {
    const WidgetSnapshot s = snapshot({expense("Rent", 900), expense("Phone", 15.99, 3)},
                                      at(2025, 2, 10, 8, 30, 5, 123456), 100.0);
    const std::vector<std::pair<const char*, QMetaType::Type>> expected = {
        {"empty", QMetaType::Bool},          {"symbol", QMetaType::QString},
        {"noDecimals", QMetaType::Bool},     {"daily", QMetaType::Double},
        {"monthly", QMetaType::Double},      {"dailyText", QMetaType::QString},
        {"monthlyText", QMetaType::QString}, {"freedomDays", QMetaType::LongLong},
        {"trendPct", QMetaType::LongLong},   {"renewals", QMetaType::QString},
        {"lPerDay", QMetaType::QString},     {"lToday", QMetaType::QString},
        {"lFreedom", QMetaType::QString},    {"lAdd", QMetaType::QString},
        {"lTrendDown", QMetaType::QString},  {"lTrendUp", QMetaType::QString},
        {"lEmpty", QMetaType::QString},      {"lRenews", QMetaType::QString},
        {"updated", QMetaType::QString},
    };
    // The snapshot must hold exactly these 19 keys in this order, each with its QMetaType.
    ASSERT_EQ(s.size(), expected.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_EQ(s[i].first, QString::fromLatin1(expected[i].first));
        EXPECT_EQ(s[i].second.typeId(), expected[i].second);
    }

    EXPECT_EQ(valueOf(s, u"empty"_s), false);
    EXPECT_EQ(valueOf(s, u"symbol"_s), u"$"_s);
    EXPECT_EQ(valueOf(s, u"noDecimals"_s), false);
    // Daily is the monthly total over 30: (900 + 15.99) / 30 = 30.533, shown as $30.53.
    EXPECT_EQ(valueOf(s, u"daily"_s).toDouble(), 915.99 / 30);
    EXPECT_EQ(valueOf(s, u"monthly"_s).toDouble(), 915.99);
    EXPECT_EQ(valueOf(s, u"dailyText"_s), u"$30.53"_s);
    EXPECT_EQ(valueOf(s, u"monthlyText"_s), u"$915.99"_s);
    // 100 of savings at 30.533 a day lasts about 3.27 days, which comes out as 3.
    EXPECT_EQ(valueOf(s, u"freedomDays"_s), qint64(3));
    // With no history the trend reads 999, as in the empty case below.
    EXPECT_EQ(valueOf(s, u"trendPct"_s), qint64(999));
    // Only Phone has a renewal day; the 3rd has passed by 10 February, so its next renewal is 3
    // March, written as name|date|amount.
    EXPECT_EQ(valueOf(s, u"renewals"_s), u"Phone|2025-03-03|$15.99"_s);
    EXPECT_EQ(valueOf(s, u"lPerDay"_s), u"per day"_s);
    EXPECT_EQ(valueOf(s, u"lAdd"_s), u"Add Expense"_s);
    EXPECT_EQ(valueOf(s, u"lTrendDown"_s), u"{pct}% vs last month"_s);
    EXPECT_EQ(valueOf(s, u"lTrendUp"_s), u"+{pct}% vs last month"_s);
    // The time keeps six fraction digits when there are microseconds.
    EXPECT_EQ(valueOf(s, u"updated"_s), u"2025-02-10T08:30:05.123456"_s);
}

TEST(WidgetSnapshot, LabelsAndAmountsFollowTheLanguage) {
    const WidgetSnapshot s = snapshot({expense("Rent", 1200)}, at(2025, 2, 10), std::nullopt, {}, "fr");
    EXPECT_EQ(valueOf(s, u"lPerDay"_s), u"par jour"_s);
    EXPECT_EQ(valueOf(s, u"lTrendUp"_s), u"+{pct} % vs mois dernier"_s);
    // French formatting groups thousands with a narrow no-break space and uses a decimal comma,
    // while the symbol still comes first.
    EXPECT_EQ(valueOf(s, u"monthlyText"_s), QString::fromUtf8("$1\u202F200,00"));
    // With no microseconds the fraction is written as three zeros, not six.
    EXPECT_EQ(valueOf(s, u"updated"_s), u"2025-02-10T12:00:00.000"_s);
}

TEST(WidgetSnapshot, RenewalLines) {
    struct Case {
        const char* what;
        std::vector<Expense> expenses;
        LocalDateTime now;
        QString lines;
    };
    // In the first case Cloud next renews on 3 May, after the three April dates, so it is the one
    // cut, and Rent has no renewal day; names holding a bar or a newline go in unchanged.
    const std::vector<Case> cases = {
        {"earliest three, equal dates in list order, names unchanged",
         {expense("Cloud", 3, 3), expense("Music|Duo", 10, 15), expense("Gym\nClub", 20, 15),
          expense("Phone", 5, 28), expense("Rent", 900)},
         at(2025, 4, 10),
         u"Music|Duo|2025-04-15|$10.00\nGym\nClub|2025-04-15|$20.00\nPhone|2025-04-28|$5.00"_s},
        {"today counts", {expense("Box", 7, 10)}, at(2025, 4, 10, 23, 59), u"Box|2025-04-10|$7.00"_s},
        {"the 31st in February", {expense("Box", 7, 31)}, at(2025, 2, 10), u"Box|2025-02-28|$7.00"_s},
        {"the 31st in a leap February", {expense("Box", 7, 31)}, at(2024, 2, 10), u"Box|2024-02-29|$7.00"_s},
        {"December rolls over", {expense("Box", 7, 5)}, at(2025, 12, 20), u"Box|2026-01-05|$7.00"_s},
        {"no renewal day", {expense("Rent", 900)}, at(2025, 4, 10), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(valueOf(snapshot(c.expenses, c.now), u"renewals"_s), c.lines);
    }
}

TEST(WidgetSnapshot, TrendPercentRoundsHalvesAwayFromZero) {
    struct Case {
        double current; // March averaged 10
        qint64 pct;
    };
    // March averaged 10 a day, so the percent is (current − 10) / 10 × 100: 10.25 gives 2.5,
    // rounded to 3; 9.75 gives −2.5, rounded to −3; 8.76 gives −12.4 and 11.24 gives 12.4, which
    // round to −12 and 12.
    for (const Case& c : std::vector<Case>{{10.25, 3}, {9.75, -3}, {8.76, -12}, {11.24, 12}, {10.0, 0}}) {
        SCOPED_TRACE(c.current);
        const std::vector<BurnRecord> history = {{"2025-03-01", 10.0, 300, "USD"},
                                                 {"2025-04-01", c.current, c.current * 30, "USD"}};
        EXPECT_EQ(
            valueOf(snapshot({expense("Rent", 900)}, at(2025, 4, 10), std::nullopt, history), u"trendPct"_s),
            c.pct);
    }
}

TEST(WidgetSnapshot, NoExpenses) {
    const WidgetSnapshot s = snapshot({}, at(2025, 4, 10), 500.0);
    EXPECT_EQ(valueOf(s, u"empty"_s), true);
    EXPECT_EQ(valueOf(s, u"daily"_s), 0.0);
    EXPECT_EQ(valueOf(s, u"monthly"_s), 0.0);
    EXPECT_EQ(valueOf(s, u"renewals"_s), QString());
    // With nothing spent daily is 0, so savings of 500 give no day count and freedomDays is −1.
    EXPECT_EQ(valueOf(s, u"freedomDays"_s), qint64(-1));
    EXPECT_EQ(valueOf(s, u"trendPct"_s), qint64(999));
    // The history may still give a trend.
    const std::vector<BurnRecord> history = {{"2025-03-01", 10.0, 300, "USD"},
                                             {"2025-04-01", 12.0, 360, "USD"}};
    // From 10 to 12 a day is a 20 percent rise, found even with no expenses.
    EXPECT_EQ(valueOf(snapshot({}, at(2025, 4, 10), std::nullopt, history), u"trendPct"_s), qint64(20));
}

class HomeWidgetService : public ::testing::Test {
  protected:
    void SetUp() override { test::ensureCoreApplication(); }

    // sample is built in the fixture's constructor, before SetUp runs.
    WidgetSnapshot sample = snapshot({expense("Rent", 900)}, at(2025, 4, 10));
    test::ScopedRegistry keepRegistry;
    HomeWidgets widgets;
};

TEST_F(HomeWidgetService, WithoutBridgeEverythingIsSkippedQuietly) {
    platform::registry().homeWidgets.reset();
    // With no bridge, publish still marks the service initialised and skips the rest without
    // error.
    runTask(widgets.publish(sample));
    EXPECT_TRUE(widgets.initialised());
    EXPECT_EQ(widgets.tappedRoute().value(), std::nullopt);

    // Never tried again, even once a bridge is there.
    auto bridge = std::make_shared<test::FakeHomeWidgetBridge>();
    bridge->launchLink = QUrl(u"tallowick://widget/add"_s);
    platform::registry().homeWidgets = bridge;
    // The first start is final: a bridge added later gets no app group and no launch-link read.
    runTask(widgets.init());
    EXPECT_TRUE(bridge->appGroups.empty());
    EXPECT_EQ(bridge->launchLinkReads, 0);
    EXPECT_EQ(widgets.tappedRoute().value(), std::nullopt);
}

TEST_F(HomeWidgetService, PublishSavesEachValueInOrderThenUpdates) {
    auto bridge = std::make_shared<test::FakeHomeWidgetBridge>();
    platform::registry().homeWidgets = bridge;
    runTask(widgets.publish(sample));
    // Publish first gives the bridge the app group, then saves each pair in snapshot order, then
    // asks for an update of TallowickWidget.
    EXPECT_EQ(bridge->appGroups, (std::vector<QString>{QStringLiteral(TALLOWICK_APP_GROUP)}));
    EXPECT_EQ(bridge->saved, sample);
    EXPECT_EQ(bridge->updated, (std::vector<QString>{u"TallowickWidget"_s}));

    // A second publish does not start the bridge again.
    runTask(widgets.publish(sample));
    EXPECT_EQ(bridge->appGroups.size(), 1u);
    // The second publish saves every pair again, so the fake's list doubles.
    EXPECT_EQ(bridge->saved.size(), 2 * sample.size());
}

TEST_F(HomeWidgetService, FirstFailureEndsThePublish) {
    auto bridge = std::make_shared<test::FakeHomeWidgetBridge>();
    platform::registry().homeWidgets = bridge;
    bridge->failSaveOfKey = u"daily"_s;
    runTask(widgets.publish(sample));
    // daily is the fourth key, so only the three before it are stored, and after the failure no
    // update is asked for.
    EXPECT_EQ(bridge->saved, WidgetSnapshot(sample.begin(), sample.begin() + 3));
    EXPECT_TRUE(bridge->updated.empty());

    // The next publish tries it all again.
    bridge->failSaveOfKey.reset();
    bridge->saved.clear();
    // The failure does not stick: the next publish saves all pairs and updates once.
    runTask(widgets.publish(sample));
    EXPECT_EQ(bridge->saved, sample);
    EXPECT_EQ(bridge->updated.size(), 1u);
}

TEST_F(HomeWidgetService, LaunchLinkAndLaterTapsBecomeRoutes) {
    auto bridge = std::make_shared<test::FakeHomeWidgetBridge>();
    bridge->launchLink = QUrl(u"tallowick://widget/history?from=small"_s);
    platform::registry().homeWidgets = bridge;
    runTask(widgets.init());
    // The launch link's path becomes the route and its query is dropped.
    EXPECT_EQ(widgets.tappedRoute().value(), u"/history"_s);
    // Starting registers exactly one click handler, through which later taps arrive.
    ASSERT_EQ(bridge->clickHandlers(), 1u);

    bridge->click(QUrl(u"tallowick://widget/add"_s));
    EXPECT_EQ(widgets.tappedRoute().value(), u"/add"_s);
}

TEST_F(HomeWidgetService, FailedStartSkipsTheRestForGood) {
    auto bridge = std::make_shared<test::FakeHomeWidgetBridge>();
    bridge->failLaunchLink = true;
    platform::registry().homeWidgets = bridge;
    runTask(widgets.init());
    // The failed launch-link read comes after the app group is set and before any click handler is
    // registered.
    EXPECT_EQ(bridge->appGroups.size(), 1u);
    EXPECT_EQ(bridge->clickHandlers(), 0u);

    bridge->failLaunchLink = false;
    runTask(widgets.init());
    // The second init does not read the link again, since the one read counted is the failed one,
    // and still no handler is added.
    EXPECT_EQ(bridge->launchLinkReads, 1);
    EXPECT_EQ(bridge->clickHandlers(), 0u);
}

TEST_F(HomeWidgetService, RouteOfALink) {
    struct Case {
        std::optional<QUrl> link;
        std::optional<QString> route;
    };
    // Only the path counts: scheme, host, query and fragment are ignored, and a link with no path
    // gives "/".
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt},
        {QUrl(u"tallowick://widget"_s), u"/"_s},
        {QUrl(u"tallowick:"_s), u"/"_s},
        {QUrl(u"https://example.org/add?x=1#top"_s), u"/add"_s},
        {QUrl(u"homewidget://anything/history"_s), u"/history"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link ? c.link->toString().toStdString() : "none");
        // Each link goes to a new HomeWidgets so no route carries over between cases.
        HomeWidgets fresh;
        fresh._route(c.link);
        EXPECT_EQ(fresh.tappedRoute().value(), c.route);
    }
    // No link leaves a held route alone.
    widgets._route(QUrl(u"x://y/add"_s));
    widgets._route(std::nullopt);
    EXPECT_EQ(widgets.tappedRoute().value(), u"/add"_s);
}

} // namespace
} // namespace tallowick
