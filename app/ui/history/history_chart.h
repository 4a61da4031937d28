#pragma once
// The history screen's month chart: its bars, the scale that both painters share and the
// geometry they draw with, as plain functions so that every position can be checked.

#include <vector>

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tallowick::ui {

struct HistoryBar {
    QString label;        // the month's short name
    double value = 0;     // the month's average per day
    bool current = false; // the newest month only

    friend bool operator==(const HistoryBar&, const HistoryBar&) = default;
};

// The bars, oldest first, handed whole to the bars painter.
class HistoryBars {
    Q_GADGET
    QML_VALUE_TYPE(historyBars)
    Q_PROPERTY(int count READ count)
    Q_PROPERTY(QStringList spoken MEMBER spoken)

  public:
    std::vector<HistoryBar> items;
    // What a screen reader says for each bar: its month and its amount.
    QStringList spoken;

    int count() const { return static_cast<int>(items.size()); }

    friend bool operator==(const HistoryBars&, const HistoryBars&) = default;
};

struct ChartScale {
    double low = 0;
    double high = 0;

    friend bool operator==(const ChartScale&, const ChartScale&) = default;
};

// From the smallest and largest value: a floor under the bars (0 when they hardly differ) and
// headroom above the tallest. Every value 0 (or no value) gives 0 and 0.
ChartScale chartScale(const std::vector<double>& values);

// The chart's data: the bars and the currency symbol of the labels.
class MonthChart {
    Q_GADGET
    QML_VALUE_TYPE(monthChart)
    Q_PROPERTY(tallowick::ui::HistoryBars bars MEMBER bars)
    Q_PROPERTY(QString symbol MEMBER symbol)
    Q_PROPERTY(double low READ low)
    Q_PROPERTY(double high READ high)

  public:
    HistoryBars bars;
    QString symbol;

    ChartScale scale() const;
    // The bars canvas's width for the chart's whole available width.
    Q_INVOKABLE qreal canvasWidth(qreal available) const;
    double low() const { return scale().low; }
    double high() const { return scale().high; }

    friend bool operator==(const MonthChart&, const MonthChart&) = default;
};

namespace chart {

inline constexpr qreal height = 220;
inline constexpr qreal axisWidth = 52;
inline constexpr qreal minSlot = 46;
inline constexpr qreal topMargin = 22;
inline constexpr qreal bottomMargin = 24;
inline constexpr qreal maxBarWidth = 30;
inline constexpr qreal barRadius = 7;
inline constexpr qreal minBarHeight = 3;
inline constexpr qreal axisInset = 6;     // between the axis labels and the bars
inline constexpr qreal valueGap = 3;      // between a value label and its bar
inline constexpr qreal monthLabelGap = 6; // between the plot's bottom margin line and the month labels
inline constexpr qreal valueLabelSize = 10;
inline constexpr double defaultOpacity = 0.55; // of every bar but the newest

// The canvas of the bars for the chart's available width: it fills the width beside the axis
// and never gives a bar less than minSlot.
qreal canvasWidth(qreal available, int bars);

qreal plotHeight(qreal canvasHeight);
// Level k (0 the baseline, 3 the top of the plot).
qreal levelY(qreal canvasHeight, int k);
// The value at level k.
double levelValue(const ChartScale& scale, int k);

// Where the value sits between low and high, held to 0..1; 0 when the scale has no span.
double barFraction(double value, const ChartScale& scale);
QRectF barRect(int index, int bars, QSizeF canvas, double value, const ChartScale& scale);
// The radius of the bar's two top corners: 7, held within the rectangle.
qreal barCornerRadius(const QRectF& bar);

// Top-left corners of the laid-out texts.
QPointF axisLabelAt(int k, qreal columnWidth, qreal canvasHeight, QSizeF text);
QPointF valueLabelAt(const QRectF& bar, QSizeF text);
QPointF monthLabelAt(const QRectF& bar, QSizeF text, qreal canvasHeight);

// An amount as the chart writes it: no decimals from 100 on, two below.
QString amountText(const QString& symbol, double value);

} // namespace chart

} // namespace tallowick::ui
