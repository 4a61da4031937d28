#pragma once
// One row of the history screen's month list: the month, its average per day and its change
// against the month before.

#include <optional>
#include <string>
#include <string_view>

#include <QColor>
#include <QString>

#include "core/dates.h"
#include "core/insights.h"
#include "l10n/translations.h"

namespace tallowick::ui {

// The month's full name and its four-digit year: "March 2026", "Mars 2026".
std::string longMonth(Date date, std::string_view lang);

enum class Trend { none, flat, up, down };

struct MonthRow {
    QString title;
    QString subtitle;
    Trend trend = Trend::none; // none: no previous month, or one whose average is not above 0
    QString change;            // "0%", "+12%", "−3%"; empty without a trend
    QString key;               // the month's first day, 2026-03-01: the row's identity in a list

    friend bool operator==(const MonthRow&, const MonthRow&) = default;
};

MonthRow monthRow(const MonthBurn& month, const std::optional<MonthBurn>& previous, const QString& symbol,
                  std::string_view lang, const Translator& t);

// The Material Icons ligature of a trend, and its colour; an invalid colour for the flat trend,
// which keeps the default icon colour.
QString trendIcon(Trend trend);
QColor trendColor(Trend trend);

} // namespace tallowick::ui
