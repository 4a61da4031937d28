/*
 * Turns expenses, burn history and the clock into the display strings of each carousel page. Each
 * page function recomputes its Burn or WhatIf from the list it is given and formats amounts
 * through money with the currency symbol, so no state is kept between calls. The file also owns
 * the page list and the everyday-item price table that callers index into.
 */
#include "ui/carousel/carousel_figures.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <set>
#include <unordered_map>

#include "core/burn.h"
#include "core/money.h"
#include "ui/carousel/carousel_numbers.h"
#include "ui/common/translated.h"

namespace tallowick::ui {

// The order here is page order; the carousel view model checks the count of its heading keys
// against this array's size.
const std::array<BurnView, 9> burnViews{{
    {"main", "local_fire_department"},
    {"sleep", "bedtime"},
    {"whatif", "content_cut"},
    {"history", "calendar_month"},
    {"analytics", "bar_chart"},
    {"savings", "savings"},
    {"reality", "coffee"},
    {"live", "timer"},
    {"share", "ios_share"},
}};

// Prices are plain numbers in whatever currency is chosen; realityFigures divides the daily burn
// by them.
const std::array<EverydayItem, 6> everydayItems{{
    {"cupsOfCoffee", 5, "coffee"},
    {"avocadoToasts", 12, "breakfast_dining"},
    {"pizzaSlices", 3.5, "local_pizza"},
    {"movieTickets", 15, "movie"},
    {"glassesOfWine", 8, "wine_bar"},
    {"phoneCases", 10, "phone_iphone"},
}};

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// Two decimals unless a caller asks otherwise; the live page asks for four.
QString cash(const std::string& symbol, double amount, int digits = 2) {
    return q(money(symbol, amount, digits));
}

// A fraction for a bar: never outside its track, nothing for what is no number.
double barFraction(double part, double whole) {
    // !(whole > 0) also rejects NaN. For example, 30 of 120 gives 0.25, and 150 of 120 clamps to
    // 1.
    if (!(whole > 0))
        return 0;
    const double f = part / whole;
    return std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
}

} // namespace

QString titleText(const Translator& t, const char* key) {
    return translated(t, key).toUpper();
}

MainFigures mainFigures(const std::vector<Expense>& expenses, const std::string& symbol,
                        const Translator& t) {
    const Burn burn = Burn::of(expenses);
    MainFigures f;
    f.youBurn = translated(t, "youBurn");
    f.perDay = cash(symbol, burn.daily());
    f.perDayLabel = translated(t, "perDay");
    f.perHourLabel = translated(t, "perHour");
    f.perHour = cash(symbol, burn.perHour());
    f.perWeekLabel = translated(t, "perWeek");
    f.perWeek = cash(symbol, burn.weekly());
    f.totalMonthlyLabel = translated(t, "totalMonthly");
    f.totalMonthly = cash(symbol, burn.monthly);
    return f;
}

SleepFigures sleepFigures(const std::vector<Expense>& expenses, const std::string& symbol,
                          const Translator& t) {
    const Burn burn = Burn::of(expenses);
    const double daily = burn.daily();
    SleepFigures f;
    f.title = titleText(t, "sleepCosts");
    f.cost = cash(symbol, burn.sleepCost());
    f.goneEveryNight = translated(t, "goneEveryNight");
    f.perHourLine = QStringLiteral("8 ") + translated(t, "hoursOfSleep") + QStringLiteral(" × ") +
                    cash(symbol, burn.perHour()) + u' ' + translated(t, "perHourSleep");
    f.rentUnconscious = translated(t, "rentUnconscious");
    const double share = daily > 0 ? burn.sleepCost() / daily * 100 : 0;
    f.shareLine = plainWhole(share) + QStringLiteral("% ") + translated(t, "ofYourTallowick");
    return f;
}

WhatIfFigures whatIfFigures(const std::vector<Expense>& expenses, const std::vector<std::string>& cancelled,
                            const std::string& symbol, const Translator& t) {
    // Duplicate ticks collapse in the set, and a ticked id with no matching expense still counts
    // toward summaryShown.
    const std::set<std::string> ids(cancelled.begin(), cancelled.end());
    const WhatIf w(expenses, ids);
    WhatIfFigures f;
    f.title = titleText(t, "whatIfCancel");
    f.subtitle = translated(t, "selectExpensesToRemove");
    f.rows.reserve(expenses.size());
    // Amounts repeat across a long list: each text is made once and shared.
    std::unordered_map<std::uint64_t, QString> amounts; // by the amount's bits: -0 is not 0
    for (const Expense& e : expenses) {
        const auto bits = std::bit_cast<std::uint64_t>(e.amount);
        auto shown = amounts.find(bits);
        if (shown == amounts.end())
            shown = amounts.emplace(bits, cash(symbol, e.amount)).first;
        f.rows.push_back({q(e.id), q(e.name), shown->second, ids.contains(e.id)});
    }
    f.summaryShown = !ids.empty();
    if (f.summaryShown) {
        const QString sep = QStringLiteral(" : ");
        f.newBurn =
            translated(t, "newBurn") + sep + cash(symbol, w.newDaily()) + u' ' + translated(t, "perDay");
        f.savings = translated(t, "dailySaving") + sep + cash(symbol, w.dailySaving()) +
                    QStringLiteral(" · ") + translated(t, "monthlySaving") + sep + cash(symbol, w.cancelled);
        // The share of the monthly total that is removed, to one decimal: cancelling 50 of 400
        // shows 12.5.
        const double less = w.total > 0 ? w.cancelled / w.total * 100 : 0;
        f.lessBurn = plainFixed(less, 1) + QStringLiteral("% ") + translated(t, "lessBurn") +
                     QStringLiteral(". ") + translated(t, "probablyWontCancel");
    }
    return f;
}

QString relativeDay(const std::string& date, TimePoint now, const Translator& t) {
    const auto day = parseDateKey(date);
    if (!day)
        return q(date);
    const TimePoint midnight = fromLocal(LocalDateTime{*day, 0, 0, 0, 0});
    // A day that has not begun yet is no number of days ago.
    if (now < midnight)
        return q(date);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now - midnight).count();
    // Ten hours after the date's midnight gives 0 (today), 30 hours gives 1 (yesterday), and 50
    // hours gives 2 days ago.
    const long long n = micros / 86'400'000'000LL; // whole 24-hour periods, toward zero
    if (n == 0)
        return translated(t, "today");
    if (n == 1)
        return translated(t, "yesterday");
    return QString::number(n) + u' ' + translated(t, "daysAgo");
}

RecentDaysFigures recentDaysFigures(const std::vector<BurnRecord>& history, const std::string& symbol,
                                    const Translator& t, TimePoint now) {
    // Only the first seven records are used, and the bars scale to the largest of those seven
    // alone.
    const std::size_t count = std::min<std::size_t>(history.size(), 7);
    double max = 0;
    for (std::size_t i = 0; i < count; ++i)
        max = std::max(max, history[i].dailyAmount);
    RecentDaysFigures f;
    f.title = titleText(t, "history");
    f.rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const BurnRecord& r = history[i];
        f.rows.push_back(
            {relativeDay(r.date, now, t), barFraction(r.dailyAmount, max), cash(symbol, r.dailyAmount)});
    }
    f.emptyText = translated(t, "noHistoryYet") + u'\n' + translated(t, "updateBurnToTrack");
    // emptyText is always filled; the footer reads showingLast7 from two rows upward and
    // keepTracking for zero or one row.
    f.footer = count >= 2 ? translated(t, "showingLast7") : translated(t, "keepTracking");
    return f;
}

AnalyticsFigures analyticsFigures(const std::vector<Expense>& expenses, const std::string& symbol,
                                  const Translator& t) {
    const double total = Burn::of(expenses).monthly;
    const auto entries = byCategory(expenses);
    // Shares are whole percentages of the monthly total; with a zero total, every share reads 0.
    const auto share = [total](double value) { return plainWhole(total > 0 ? value / total * 100 : 0); };
    AnalyticsFigures f;
    f.title = titleText(t, "expenseAnalysis");
    f.totalLine = translated(t, "totalMonthlyBurn") + QStringLiteral(" : ") + cash(symbol, total);
    // The first entry is taken as the largest, so the order from byCategory sets the bar scale:
    // categories of 300 and 150 get fractions 1 and 0.5.
    const double largest = entries.empty() ? 0 : entries.front().second;
    f.rows.reserve(entries.size());
    for (const auto& [category, value] : entries) {
        // Category names are looked up as "cat" followed by the category string.
        f.rows.push_back({translated(t, "cat" + category),
                          cash(symbol, value) + QStringLiteral(" · ") + share(value) + u'%',
                          total > 0 ? barFraction(value, largest) : 0});
    }
    if (!entries.empty()) {
        f.verdict = translated(t, "cat" + entries.front().first) + u' ' + translated(t, "consumes") + u' ' +
                    share(entries.front().second) + QStringLiteral("% ") + translated(t, "ofYourMonthlyBurn");
    }
    return f;
}

RealityFigures realityFigures(const std::vector<Expense>& expenses, int item, const std::string& quoteKey,
                              const Translator& t) {
    const Burn burn = Burn::of(expenses);
    // An out-of-range index clamps to the first or last everyday item rather than reading past the
    // table.
    const EverydayItem& it = everydayItems[static_cast<std::size_t>(std::clamp(item, 0, 5))];
    RealityFigures f;
    f.intro = translated(t, "thatsTheSameAs");
    f.icon = QString::fromLatin1(it.icon);
    // A daily burn of 40 against a 12 avocado toast gives 3.33, which is floored to 3.
    f.count = plainFloor(burn.daily() / it.price);
    f.item = translated(t, it.key);
    f.couldBuy = translated(t, "youCouldBuyButWont");
    f.workNeeded = translated(t, "workNeededDaily");
    f.workHours = plainFixed(burn.workHoursNeeded(), 1) + u' ' + translated(t, "hours");
    f.breakEven = translated(t, "justToBreakEven") + QStringLiteral(" (") + translated(t, "assuming") +
                  QStringLiteral(" 25/h)");
    f.quote = u'“' + translated(t, quoteKey) + u'”';
    return f;
}

LiveFigures liveFigures(double monthly, const std::string& symbol, const Translator& t, TimePoint start,
                        TimePoint now) {
    using namespace std::chrono;
    // Elapsed time is truncated to milliseconds and floored at 0, so a clock that went back counts
    // as no time.
    const long long millis = std::max<long long>(0, duration_cast<microseconds>(now - start).count() / 1000);
    const double s = static_cast<double>(millis) / 1000;
    // 125.7 s gives 2 minutes and floor(5.7) = 5 seconds, shown as "2m 05s".
    const auto minutes = static_cast<long long>(s / 60);
    const auto seconds = static_cast<int>(std::floor(std::fmod(s, 60)));
    // This Burn is built from the monthly total alone, with no expense list.
    Burn burn;
    burn.monthly = monthly;
    LiveFigures f;
    f.title = titleText(t, "liveBurnTitle");
    // Four decimals are used because at small rates the change between updates would round away at
    // two.
    f.amount = cash(symbol, burn.perSecond() * s, 4);
    f.elapsed = translated(t, "inTheLast") + u' ' + QString::number(minutes) + QStringLiteral("m ") +
                QString::number(seconds).rightJustified(2, u'0') + u's';
    f.evaporating = translated(t, "moneyEvaporating");
    return f;
}

ShareFigures shareFigures(const Translator& t) {
    return {titleText(t, "shareThePain"), translated(t, "knowYourBurn"), translated(t, "shareTitle"),
            translated(t, "miseryLovesCompany")};
}

QString shareText(const std::vector<Expense>& expenses, const std::string& symbol, const Translator& t,
                  const QString& webAddress) {
    const double daily = Burn::of(expenses).daily();
    // For FCFA the amount is a whole number followed by " FCFA", and the symbol placeholder is
    // empty; other currencies pass their symbol and two decimals.
    const bool fcfa = symbol == "FCFA";
    const QString amount = fcfa ? plainWhole(daily) + QStringLiteral(" FCFA") : plainFixed(daily, 2);
    const std::string text =
        t("shareMessage", {{"symbol", fcfa ? std::string() : symbol}, {"amount", amount.toStdString()}});
    return q(text) + u' ' + webAddress;
}

} // namespace tallowick::ui
