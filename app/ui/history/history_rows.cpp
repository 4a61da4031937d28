/*
 * Builds the texts of one month row of the history list and maps its trend to an icon ligature and
 * a colour. monthRow formats the title, the per-day subtitle and, when a previous month with a
 * positive average exists, the rounded percentage change and its direction; trendIcon and
 * trendColor then turn that direction into what the view shows.
 */
#include "ui/history/history_rows.h"

#include <cmath>
#include <cstdio>

#include "core/money.h"
#include "ui/common/translated.h"

namespace tallowick::ui {

std::string longMonth(Date date, std::string_view lang) {
    std::string name = monthName(date, lang);
    // The French names are lower case; each starts with an ASCII letter.
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    char year[16];
    // Pads the year to four digits, so the year 987 gives "0987".
    std::snprintf(year, sizeof year, "%04d", static_cast<int>(date.year()));
    return name + " " + year;
}

MonthRow monthRow(const MonthBurn& month, const std::optional<MonthBurn>& previous, const QString& symbol,
                  std::string_view lang, const Translator& t) {
    MonthRow row;
    row.key = QString::fromStdString(dateKey(month.month));
    row.title = QString::fromStdString(longMonth(month.month, lang));
    row.subtitle = translated(t, "monthlyAvg", {{"amount", money(symbol.toStdString(), month.average)}});
    // A missing previous month, or an average of 0, below 0 or NaN, leaves trend none and change
    // empty, and keeps the division below from dividing by zero.
    if (!previous || !(previous->average > 0))
        return row;
    const double pct = (month.average - previous->average) / previous->average * 100;
    // std::round rounds halves away from zero: a change of exactly 0.5% is not flat and shows
    // "+1%".
    const double whole = std::round(std::abs(pct));
    // From 40 to 46 gives 15%, shown "+15%"; from 40 to 40.1 gives 0.25%, which is below 0.5 and
    // shown as flat "0%".
    if (std::abs(pct) < 0.5) {
        row.trend = Trend::flat;
        row.change = QStringLiteral("0%");
    } else if (pct > 0) {
        row.trend = Trend::up;
        row.change = u'+' + QString::number(whole, 'f', 0) + u'%';
    } else {
        row.trend = Trend::down;
        // A down change starts with the Unicode minus sign, not an ASCII hyphen.
        row.change = QChar(0x2212) + QString::number(whole, 'f', 0) + u'%';
    }
    return row;
}

QString trendIcon(Trend trend) {
    switch (trend) {
    case Trend::flat:
        return QStringLiteral("trending_flat");
    case Trend::up:
        return QStringLiteral("trending_up");
    case Trend::down:
        return QStringLiteral("trending_down");
    case Trend::none:
        break;
    }
    return {};
}

QColor trendColor(Trend trend) {
    switch (trend) {
    case Trend::up:
        return QColor::fromRgba(0xFFE11D48);
    case Trend::down:
        return QColor::fromRgba(0xFF4CAF50);
    case Trend::flat:
    case Trend::none:
        break;
    }
    return {};
}

} // namespace tallowick::ui
