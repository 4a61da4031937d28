/*
 * Feeds the history screen from the state container. The view model follows the texts, the data,
 * the language and the currency, and each recompute reads them all again, rebuilds the whole
 * HistoryContent and hands its month rows to the row list model, keyed by each row's month key.
 */
#include "ui/history/history_view_model.h"

#include "core/currency.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/settings.h"
#include "state/t_provider.h"

namespace tallowick::ui {

// Without a container (a view loaded on its own) there is nothing to show.
namespace {

QList<QByteArray> rowRoles() {
    // The role order must match the order of the values pushed for each row in recompute.
    return {"title", "subtitle", "change", "icon", "iconColor"};
}

} // namespace

HistoryViewModel::HistoryViewModel(QObject* parent)
    : ViewModel(parent), rows_(new RowListModel(rowRoles(), this)) {
    followState();
}

HistoryViewModel::HistoryViewModel(Reader reader, QObject* parent)
    : ViewModel(reader, parent), rows_(new RowListModel(rowRoles(), this)) {
    followState();
}

void HistoryViewModel::followState() {
    followTextsAndData();
    follow(select(settingsProvider, [](const Settings& s) { return s.lang; }));
    followCurrency();
    // Without a state container the first recompute is skipped.
    if (hasState())
        refresh();
}

void HistoryViewModel::recompute() {
    const Reader& read = reader();
    const Settings settings = read.read(settingsProvider);
    const Translator t = read.read(tProvider);
    const AppData data = read.read(dataProvider);
    const LocalDateTime now = toLocal(read.read(clockProvider)());
    const std::string_view code = currencyOf(settings.currency).symbol;
    const QString symbol = QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()));
    // The row texts come with the content; the loop below only adds the icon and its colour.
    figures_ = historyContent(data.history, now, t, settings.lang, symbol);
    std::vector<RowListModel::Row> rows;
    rows.reserve(figures_.rows.size());
    for (const MonthRow& row : figures_.rows)
        rows.push_back(
            {row.key, {row.title, row.subtitle, row.change, trendIcon(row.trend), trendColor(row.trend)}});
    rows_->setRows(std::move(rows));
}

} // namespace tallowick::ui
