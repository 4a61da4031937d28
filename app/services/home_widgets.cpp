/*
 * Turns the expenses, burn history and savings into a flat list of keyed values for the
 * home-screen widget, and hands that list to the platform bridge. widgetSnapshot builds the list
 * from its arguments alone. publish first awaits init, which runs its body once per run: it sets
 * the app group, reads any launch link and registers a tap handler. publish then saves each value
 * in order and asks the widget to redraw. Launch and tap links both pass through routeLink into
 * tappedRoute_, whose listeners hear of each new route.
 */
#include "services/home_widgets.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include <QPointer>

#include "core/burn.h"
#include "core/insights.h"
#include "core/money.h"
#include "platform/home_widget_bridge.h"
#include "platform/registry.h"

namespace tallowick {

namespace {

// Looked up again at each use; both callers wrap it in a try block, so a missing or failing bridge
// ends their work quietly.
std::shared_ptr<platform::HomeWidgetBridge> bridge() {
    return platform::required(platform::registry().homeWidgets);
}

// A link whose path is /history sets "/history"; a link with an empty path sets "/", so a tap on a
// bare link still routes somewhere.
void routeLink(RouteHolder& holder, const std::optional<QUrl>& link) {
    if (!link) {
        return;
    }
    const QString path = link->path();
    holder.set(path.isEmpty() ? QStringLiteral("/") : path);
}

QString text(const std::string& s) {
    return QString::fromStdString(s);
}

// Up to three "name|YYYY-MM-DD|amount" lines, earliest renewal first; equal dates keep list order.
QString renewalLines(const std::vector<Expense>& expenses, const LocalDateTime& now,
                     std::string_view symbol) {
    // Pointers into expenses stay valid because the vector is only read while this function runs.
    std::vector<std::pair<const Expense*, Date>> next;
    for (const Expense& expense : expenses) {
        if (!expense.renewalDay) {
            continue;
        }
        // One date is asked for; an expense for which none comes back gets no line.
        const std::vector<Date> dates = nextRenewals(*expense.renewalDay, now, 1);
        if (!dates.empty()) {
            next.emplace_back(&expense, dates.front());
        }
    }
    // Sorting is by date only: renewals on the 5th, 2nd and 9th of next month come out as 2nd,
    // 5th, 9th.
    std::stable_sort(next.begin(), next.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::string lines;
    // A newline goes only between lines, so there is no trailing newline; fewer than three
    // renewals give fewer lines, and none give an empty string.
    for (std::size_t i = 0; i < next.size() && i < 3; ++i) {
        if (i > 0) {
            lines += '\n';
        }
        lines +=
            next[i].first->name + '|' + dateKey(next[i].second) + '|' + money(symbol, next[i].first->amount);
    }
    return text(lines);
}

} // namespace

WidgetSnapshot widgetSnapshot(const std::vector<Expense>& expenses, const std::vector<BurnRecord>& history,
                              const LocalDateTime& now, std::optional<double> savings,
                              std::string_view symbol, const Translator& t) {
    const Burn burn = Burn::of(expenses);
    const std::optional<MonthTrend> trend = monthTrend(history, now);
    // The widget gets sentinels in place of missing figures. freedomDays is -1 when freedomDays()
    // gives none, and trendPct is 999 when there is no month trend. Otherwise the percent is
    // rounded half away from zero, so -12.5 gives -13. Keys starting with l carry translated
    // labels.
    return {
        {QStringLiteral("empty"), expenses.empty()},
        {QStringLiteral("symbol"), QString::fromUtf8(symbol.data(), qsizetype(symbol.size()))},
        {QStringLiteral("noDecimals"), noDecimals(symbol)},
        {QStringLiteral("daily"), burn.daily()},
        {QStringLiteral("monthly"), burn.monthly},
        {QStringLiteral("dailyText"), text(money(symbol, burn.daily()))},
        {QStringLiteral("monthlyText"), text(money(symbol, burn.monthly))},
        {QStringLiteral("freedomDays"), qint64(freedomDays(savings, burn).value_or(-1))},
        {QStringLiteral("trendPct"), qint64(trend ? std::llround(trend->percent()) : 999)},
        {QStringLiteral("renewals"), renewalLines(expenses, now, symbol)},
        {QStringLiteral("lPerDay"), text(t("perDay"))},
        {QStringLiteral("lToday"), text(t("widgetToday"))},
        {QStringLiteral("lFreedom"), text(t("widgetFreedom"))},
        {QStringLiteral("lAdd"), text(t("addExpense"))},
        {QStringLiteral("lTrendDown"), text(t("widgetTrendDown"))},
        {QStringLiteral("lTrendUp"), text(t("widgetTrendUp"))},
        {QStringLiteral("lEmpty"), text(t("widgetEmpty"))},
        {QStringLiteral("lRenews"), text(t("widgetRenews"))},
        {QStringLiteral("updated"), text(isoText(now))},
    };
}

// Never reports failure. A throw from the bridge is swallowed and leaves initialised_ true, with
// no tap handler registered for the rest of the run.
QCoro::Task<void> HomeWidgets::init() {
    if (initialised_) {
        co_return;
    }
    // Set first: a failed start is never tried again, and a call made meanwhile returns at once.
    initialised_ = true;
    try {
        const auto widgets = bridge();
        co_await widgets->setAppGroupId(QStringLiteral(TALLOWICK_APP_GROUP));
        const std::optional<QUrl> launch = co_await widgets->initiallyLaunchedFromWidget();
        // A launch from the widget becomes the first tapped route before any tap handler exists.
        _route(launch);
        // The handler holds a QPointer, so a tap arriving after the RouteHolder is destroyed is
        // dropped.
        widgets->onWidgetClicked([holder = QPointer<RouteHolder>(&tappedRoute_)](std::optional<QUrl> link) {
            if (holder) {
                routeLink(*holder, link);
            }
        });
    } catch (...) {
        co_return;
    }
}

// Awaiting init here lets a caller publish without calling init first; after the first call it
// returns at once.
QCoro::Task<void> HomeWidgets::publish(WidgetSnapshot snapshot) {
    co_await init();
    try {
        const auto widgets = bridge();
        // publish owns the snapshot by value, so keys and values are moved out; each save is
        // awaited before the next starts.
        for (auto& [key, value] : snapshot) {
            co_await widgets->saveWidgetData(std::move(key), std::move(value));
        }
        // The redraw is asked for only after every value is saved, so a failed save also skips the
        // redraw.
        co_await widgets->updateWidget(QStringLiteral("TallowickWidget"));
    } catch (...) {
        co_return;
    }
}

void HomeWidgets::_route(const std::optional<QUrl>& link) {
    routeLink(tappedRoute_, link);
}

} // namespace tallowick
