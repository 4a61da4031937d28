/*
 * Builds the view models of the carousel pages that change only with the state. In recompute, each
 * one passes the app data, the currency symbol and the translator read from its Reader to a
 * matching figures function. The what-if model keeps its own list of ticked ids, which outlives
 * every recompute and feeds whatIfFigures. It also fills a RowListModel that it owns. The
 * recent-days and analytics models rebuild their rows as a QVariantList of maps each time. The
 * share model also keeps the share text that share() hands to the platform.
 */
#include "ui/carousel/page_view_models.h"

#include <algorithm>

#include <QVariantMap>

#include "platform/registry.h"
#include "platform/share.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/t_provider.h"

namespace tallowick::ui {

namespace {

// Maps each row through toMap, keeping row order; an empty vector gives an empty list.
template <class Row, class F> QVariantList toList(const std::vector<Row>& rows, F&& toMap) {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(rows.size()));
    for (const Row& row : rows)
        list.push_back(toMap(row));
    return list;
}

} // namespace

// refresh comes last in the constructor, where recompute already dispatches to this class's
// override.
MainViewModel::MainViewModel(QObject* parent) : ViewModel(parent) {
    followTextsAndData();
    followCurrency();
    refresh();
}

void MainViewModel::recompute() {
    figures_ = mainFigures(appData().expenses, symbol(), reader().read(tProvider));
}

SleepViewModel::SleepViewModel(QObject* parent) : ViewModel(parent) {
    followTextsAndData();
    followCurrency();
    refresh();
}

void SleepViewModel::recompute() {
    figures_ = sleepFigures(appData().expenses, symbol(), reader().read(tProvider));
}

WhatIfViewModel::WhatIfViewModel(QObject* parent)
    : ViewModel(parent), rows_(new RowListModel({"name", "amount", "ticked"}, this)) {
    followTextsAndData();
    followCurrency();
    refresh();
}

void WhatIfViewModel::setTicked(const QString& id, bool ticked) {
    const std::string key = id.toStdString();
    // The ticked state of an id is simply whether it is in cancelled_.
    const auto it = std::find(cancelled_.begin(), cancelled_.end(), key);
    // A call that matches the current state returns here, so a repeated tick neither adds the id
    // twice nor recomputes.
    if (ticked == (it != cancelled_.end()))
        return;
    if (ticked)
        cancelled_.push_back(key);
    else
        cancelled_.erase(it);
    // Each real change recomputes the figures and the rows with the new list.
    refresh();
}

void WhatIfViewModel::recompute() {
    figures_ = whatIfFigures(appData().expenses, cancelled_, symbol(), reader().read(tProvider));
    // The rows live on in the list model only.
    std::vector<RowListModel::Row> rows;
    rows.reserve(figures_.rows.size());
    // The id, name and amount strings are moved out of figures_ and are not copied.
    for (WhatIfRow& r : figures_.rows)
        rows.push_back({std::move(r.id), {std::move(r.name), std::move(r.amount), r.ticked}});
    // Emptied because its entries were just moved from, so figures() never exposes them.
    figures_.rows = {};
    rows_->setRows(std::move(rows));
}

// Built anew on each read, in the order of cancelled_.
QStringList WhatIfViewModel::ticked() const {
    QStringList ids;
    for (const std::string& id : cancelled_)
        ids.push_back(QString::fromStdString(id));
    return ids;
}

RecentDaysViewModel::RecentDaysViewModel(QObject* parent) : ViewModel(parent) {
    followTextsAndData();
    followCurrency();
    refresh();
}

void RecentDaysViewModel::recompute() {
    // The clock provider yields a callable, called once so every row of one recompute uses the
    // same now.
    const TimePoint now = reader().read(clockProvider)();
    figures_ = recentDaysFigures(appData().history, symbol(), reader().read(tProvider), now);
    rows_ = toList(figures_.rows, [](const RecentDayRow& r) {
        return QVariantMap{{QStringLiteral("label"), r.label},
                           {QStringLiteral("fraction"), r.fraction},
                           {QStringLiteral("amount"), r.amount}};
    });
}

AnalyticsViewModel::AnalyticsViewModel(QObject* parent) : ViewModel(parent) {
    followTextsAndData();
    followCurrency();
    refresh();
}

void AnalyticsViewModel::recompute() {
    figures_ = analyticsFigures(appData().expenses, symbol(), reader().read(tProvider));
    rows_ = toList(figures_.rows, [](const AnalyticsRow& r) {
        return QVariantMap{{QStringLiteral("category"), r.category},
                           {QStringLiteral("amountAndShare"), r.amountAndShare},
                           {QStringLiteral("fraction"), r.fraction}};
    });
}

ShareViewModel::ShareViewModel(QObject* parent) : ViewModel(parent) {
    followTextsAndData();
    followCurrency();
    refresh();
}

void ShareViewModel::recompute() {
    // The translator is read once and used for both the figures and the share text.
    const Translator t = reader().read(tProvider);
    figures_ = shareFigures(t);
    // The text is rebuilt on each recompute, so share() always sends the text of the last refresh.
    text_ = shareText(appData().expenses, symbol(), t, QStringLiteral(TALLOWICK_WEB_URL));
}

void ShareViewModel::share() {
    // The outcome is not awaited, and a failure (no sheet at all included) changes nothing.
    if (const auto sheet = platform::registry().share)
        (void)sheet->share(text_);
}

} // namespace tallowick::ui
