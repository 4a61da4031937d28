/*
 * Exposes the history content to the view and rebuilds it whenever the translations, the language,
 * the currency or the data change. follow keeps the reader and one listen result per source, each
 * calling rebuild, then rebuilds once; rebuild reads everything again, replaces content_ whole and
 * emits changed. rows turns the stored month rows into variant maps on each call.
 */
#include "ui/history_view_model.h"

#include <QVariantMap>

#include "core/currency.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/settings.h"
#include "state/t_provider.h"
#include "ui/app_scope.h"

namespace tallowick::ui {

HistoryViewModel::HistoryViewModel(QObject* parent) : QObject(parent) {
    // Without a container (a view loaded on its own) there is nothing to show.
    if (AppScope::isSet())
        follow(AppScope::reader());
}

HistoryViewModel::HistoryViewModel(Reader reader, QObject* parent) : QObject(parent) {
    // This constructor always follows the given reader, whether or not an application scope is
    // set.
    follow(reader);
}

void HistoryViewModel::follow(Reader reader) {
    reader_ = reader;
    translation_ = reader.listen(tProvider, [this](const Translator&) { rebuild(); });
    lang_ = reader.listen(select(settingsProvider, [](const Settings& s) { return s.lang; }),
                          [this](const std::string&) { rebuild(); });
    currency_ = reader.listen(select(settingsProvider, [](const Settings& s) { return s.currency; }),
                              [this](const std::string&) { rebuild(); });
    data_ = reader.listen(dataProvider, [this](const AppData&) { rebuild(); });
    // Builds the content at once, without waiting for a first change from any source.
    rebuild();
}

void HistoryViewModel::rebuild() {
    // rebuild is only reached through follow, which sets reader_ first; the default constructor
    // without an application scope never calls it.
    const Reader& read = *reader_;
    const Settings settings = read.read(settingsProvider);
    const Translator t = read.read(tProvider);
    const AppData data = read.read(dataProvider);
    const LocalDateTime now = toLocal(read.read(clockProvider)());
    const std::string_view code = currencyOf(settings.currency).symbol;
    const QString symbol = QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size()));
    content_ = historyContent(data.history, now, t, settings.lang, symbol);
    emit changed();
}

// Builds a fresh list on each call, in the order of content_.rows; the map keys are the names the
// view reads.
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
