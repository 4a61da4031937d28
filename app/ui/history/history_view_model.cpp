#include "ui/history/history_view_model.h"

#include <QVariantMap>

#include "core/currency.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/settings.h"
#include "state/t_provider.h"

namespace tallowick::ui {

// Without a container (a view loaded on its own) there is nothing to show.
HistoryViewModel::HistoryViewModel(QObject* parent) : ViewModel(parent) {
    followState();
}

HistoryViewModel::HistoryViewModel(Reader reader, QObject* parent) : ViewModel(reader, parent) {
    followState();
}

void HistoryViewModel::followState() {
    followTextsAndData();
    follow(select(settingsProvider, [](const Settings& s) { return s.lang; }));
    followCurrency();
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
    content_ = historyContent(data.history, now, t, settings.lang, symbol);
}

QVariantList HistoryViewModel::rows() const {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(content_.rows.size()));
    for (const MonthRow& row : content_.rows) {
        list.append(QVariantMap{
            {QStringLiteral("title"), row.title},
            {QStringLiteral("subtitle"), row.subtitle},
            {QStringLiteral("change"), row.change},
            {QStringLiteral("icon"), trendIcon(row.trend)},
            {QStringLiteral("iconColor"), trendColor(row.trend)},
        });
    }
    return list;
}

} // namespace tallowick::ui
