/*
 * Computes the month chart's value scale and every coordinate both painters use. chartScale sets a
 * floor and headroom from the bar values, and the chart functions turn a scale and a canvas size
 * into grid levels, bar rectangles and label corners, without drawing anything.
 */
#include "ui/history/history_chart.h"

#include <algorithm>

#include "core/money.h"

namespace tallowick::ui {

ChartScale chartScale(const std::vector<double>& values) {
    if (values.empty())
        return {};
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    ChartScale scale;
    // A spread under 2% of the top puts the floor at 0: 99 and 100 give low 0 and high 112, while
    // 40 and 100 give low max(0, 40 − 36) = 4 and high 100 + 0.12 × 96 = 111.52.
    if (*hi - *lo < 0.02 * *hi)
        scale.low = 0;
    else
        scale.low = std::max(0.0, *lo - 0.6 * (*hi - *lo));
    scale.high = *hi + 0.12 * (*hi - scale.low);
    return scale;
}

ChartScale MonthChart::scale() const {
    std::vector<double> values;
    values.reserve(bars.items.size());
    for (const HistoryBar& bar : bars.items)
        values.push_back(bar.value);
    return chartScale(values);
}

qreal MonthChart::canvasWidth(qreal available) const {
    return chart::canvasWidth(available, bars.count());
}

namespace chart {

qreal canvasWidth(qreal available, int bars) {
    // The canvas grows past the available width when the bars need more room: 300 available and 8
    // bars give max(248, 368) = 368.
    return std::max(available - axisWidth, minSlot * bars);
}

qreal plotHeight(qreal canvasHeight) {
    return canvasHeight - topMargin - bottomMargin;
}

qreal levelY(qreal canvasHeight, int k) {
    const qreal plot = plotHeight(canvasHeight);
    // At the 220 height the plot is 174, so levels 0 to 3 fall at y 196, 138, 80 and 22.
    return topMargin + plot - k * plot / 3;
}

double levelValue(const ChartScale& scale, int k) {
    return scale.low + (scale.high - scale.low) * k / 3;
}

double barFraction(double value, const ChartScale& scale) {
    // Every average 0 leaves no span: the bars stay at their minimum height.
    if (!(scale.high > scale.low))
        return 0;
    return std::clamp((value - scale.low) / (scale.high - scale.low), 0.0, 1.0);
}

QRectF barRect(int index, int bars, QSizeF canvas, double value, const ChartScale& scale) {
    // bars must be positive. A 368 canvas with 8 bars gives slot 46 and width min(28.52, 30) =
    // 28.52; a zero value still draws minBarHeight.
    const qreal slot = canvas.width() / bars;
    const qreal width = std::min(0.62 * slot, maxBarWidth);
    const qreal centre = index * slot + slot / 2;
    const qreal plot = plotHeight(canvas.height());
    const qreal h = std::max(plot * barFraction(value, scale), minBarHeight);
    const qreal baseline = topMargin + plot;
    return QRectF(QPointF(centre - width / 2, baseline - h), QPointF(centre + width / 2, baseline));
}

qreal barCornerRadius(const QRectF& bar) {
    // Two rounded corners share the width; each one fits in the height.
    return std::min({barRadius, bar.width() / 2, bar.height()});
}

QPointF axisLabelAt(int k, qreal columnWidth, qreal canvasHeight, QSizeF text) {
    return QPointF(columnWidth - axisInset - text.width(), levelY(canvasHeight, k) - text.height() / 2);
}

QPointF valueLabelAt(const QRectF& bar, QSizeF text) {
    return QPointF(bar.center().x() - text.width() / 2, bar.top() - text.height() - valueGap);
}

QPointF monthLabelAt(const QRectF& bar, QSizeF text, qreal canvasHeight) {
    return QPointF(bar.center().x() - text.width() / 2, canvasHeight - bottomMargin + monthLabelGap);
}

QString amountText(const QString& symbol, double value) {
    return QString::fromStdString(money(symbol.toStdString(), value, value >= 100 ? 0 : 2));
}

} // namespace chart

} // namespace tallowick::ui
