/*
 * Turns home-screen values into display text: numbers switch between a one-decimal and a whole
 * form at 10, dates are ordered by language, the trend row reduces a month's change to a direction
 * and a rounded percent, and the currency picker's entries and index are both taken from the
 * shared `currencies` table, so they line up.
 */
#include "ui/home/home_texts.h"

#include <cmath>

#include "core/currency.h"
#include "core/money.h"
#include "ui/carousel/carousel_numbers.h"

namespace tallowick::ui {

QString shortNumber(double value) {
    // The rounding of the one-decimal form may reach 10.0, which stays as it is.
    return value >= 10 ? plainWhole(value) : plainFixed(value, 1);
}

// French puts the day first with no comma ("3 févr. …"). Every other language gets month, day, a
// comma and the year ("Feb 3, …").
QString dateText(Date date, std::string_view lang) {
    const QString month = QString::fromStdString(monthShort(date, lang));
    const QString day = QString::number(static_cast<unsigned>(date.day()));
    const QString year = QString::number(static_cast<int>(date.year()));
    if (lang == "fr")
        return day + u' ' + month + u' ' + year;
    return month + u' ' + day + QStringLiteral(", ") + year;
}

TrendRow trendRow(const std::optional<MonthTrend>& trend) {
    if (!trend)
        return {};
    // The absolute value is used here, and the direction comes from comparing current with
    // previous. At 0.4 the row is Same with pct 0; at 0.5 it is Up or Down with llround giving 1.
    const double change = std::fabs(trend->percent());
    if (change < 0.5)
        return {TrendRow::Kind::Same, 0};
    return {trend->current >= trend->previous ? TrendRow::Kind::Up : TrendRow::Kind::Down,
            std::llround(change)};
}

QStringList currencyEntries() {
    QStringList entries;
    entries.reserve(static_cast<qsizetype>(currencies.size()));
    for (const Currency& c : currencies)
        entries.append(QString::fromUtf8(c.symbol.data(), static_cast<qsizetype>(c.symbol.size())) + u' ' +
                       QString::fromUtf8(c.code.data(), static_cast<qsizetype>(c.code.size())));
    return entries;
}

int currencyEntryIndex(std::string_view code) {
    const Currency& shown = currencyOf(code);
    // The index is a pointer difference, so it holds only while currencyOf returns a reference to
    // an element of `currencies` itself, the fallback included.
    return static_cast<int>(&shown - currencies.data());
}

} // namespace tallowick::ui
