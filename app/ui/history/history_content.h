#pragma once
// Everything the history screen shows, derived afresh from the burn history at each change.

#include <string>
#include <vector>

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "core/dates.h"
#include "core/records.h"
#include "l10n/translations.h"
#include "ui/history/history_chart.h"
#include "ui/history/history_rows.h"

namespace tallowick::ui {

struct HistoryContent {
    Q_GADGET
    QML_VALUE_TYPE(historyContent)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString emptyText MEMBER emptyText)
    Q_PROPERTY(tallowick::ui::MonthChart chart MEMBER chart)
    Q_PROPERTY(bool empty READ empty)

  public:
    QString title;
    QString emptyText;          // what the screen shows when there is no month
    MonthChart chart;           // oldest month first
    std::vector<MonthRow> rows; // newest month first

    bool empty() const { return chart.bars.items.empty(); }
};

// The months run from the earliest record to now's month; records dated after today are not reached.
HistoryContent historyContent(const std::vector<BurnRecord>& history, const LocalDateTime& now,
                              const Translator& t, const std::string& lang, const QString& symbol);

} // namespace tallowick::ui
