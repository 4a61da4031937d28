#pragma once
// The home screen's own text rules: short numbers, dates, the trend row and
// the entries of the currency picker.

#include <optional>
#include <string_view>

#include <QString>
#include <QStringList>

#include "core/dates.h"
#include "core/insights.h"

namespace tallowick::ui {

// 10 or more: whole, halves away from zero ("13"); below 10: one decimal with
// a point in every language ("0.5", "10.0" for 9.96).
QString shortNumber(double value);

// "Feb 3, 2026"; in French "3 févr. 2026".
QString dateText(Date date, std::string_view lang);

// What the insights card's trend row shows.
struct TrendRow {
    enum class Kind { None, Up, Down, Same };
    Kind kind = Kind::None;
    long long pct = 0; // the absolute change in percent, whole, halves away from zero

    friend bool operator==(const TrendRow&, const TrendRow&) = default;
};
// Changes below half a percent either way count as the same.
TrendRow trendRow(const std::optional<MonthTrend>& trend);

// The picker's entries in table order: symbol, a space and the code ("€ EUR").
QStringList currencyEntries();
// The entry shown for a stored code: its own, else the fallback entry that
// amounts use for a code outside the table.
int currencyEntryIndex(std::string_view code);

} // namespace tallowick::ui
