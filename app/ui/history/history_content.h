#pragma once
// Everything the history screen shows, derived afresh from the burn history at each change.

#include <string>
#include <vector>

#include <QString>

#include "core/dates.h"
#include "core/records.h"
#include "l10n/translations.h"
#include "ui/history/history_chart.h"
#include "ui/history/history_rows.h"

namespace tallowick::ui {

struct HistoryContent {
    QString title;
    QString emptyText;          // what the screen shows when there is no month
    MonthChart chart;           // oldest month first
    std::vector<MonthRow> rows; // newest month first
};

// The months run from the earliest record to now's month; records dated after today are not reached.
HistoryContent historyContent(const std::vector<BurnRecord>& history, const LocalDateTime& now,
                              const Translator& t, const std::string& lang, const QString& symbol);

} // namespace tallowick::ui
