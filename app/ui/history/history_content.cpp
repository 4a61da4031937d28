/*
 * Builds the history screen's content from monthlyBurn's months: the chart bars and their spoken
 * texts run oldest first, the rows newest first, and an empty month list leaves both empty.
 */
#include "ui/history/history_content.h"

#include <optional>

#include "core/insights.h"
#include "core/money.h"
#include "ui/common/translated.h"

namespace tallowick::ui {

HistoryContent historyContent(const std::vector<BurnRecord>& history, const LocalDateTime& now,
                              const Translator& t, const std::string& lang, const QString& symbol) {
    HistoryContent content;
    content.title = translated(t, "historyTitle");
    content.emptyText = QString::fromStdString(t("noHistoryYet") + "\n" + t("updateBurnToTrack"));

    const std::vector<MonthBurn> months = monthlyBurn(history, now);
    content.chart.symbol = symbol;
    content.chart.bars.items.reserve(months.size());
    // The last month, the newest, is the only bar marked current.
    for (std::size_t i = 0; i < months.size(); ++i) {
        content.chart.bars.items.push_back(
            HistoryBar{QString::fromStdString(monthShort(months[i].month, lang)), months[i].average,
                       i + 1 == months.size()});
        content.chart.bars.spoken.push_back(
            QString::fromStdString(longMonth(months[i].month, lang)) + QStringLiteral(", ") +
            QString::fromStdString(money(symbol.toStdString(), months[i].average)));
    }
    content.rows.reserve(months.size());
    // Counts down from the newest; i-- > 0 stops after index 0 without wrapping the unsigned
    // index. Each row is given the month before it, and the oldest row is given none.
    for (std::size_t i = months.size(); i-- > 0;) {
        const std::optional<MonthBurn> previous = i > 0 ? std::optional(months[i - 1]) : std::nullopt;
        content.rows.push_back(monthRow(months[i], previous, symbol, lang, t));
    }
    return content;
}

} // namespace tallowick::ui
