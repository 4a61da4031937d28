/*
 * Paints the history chart as two Qt Quick painted items: an axis column and a bars canvas that
 * can be wider than the item showing it. Each paint call rebuilds a layout from the stored scale,
 * bars, symbol and style through the static layOut functions, which place everything with the
 * chart geometry, and then draws it. Text is measured and drawn through the same layOutLines, so
 * each drawn label fills the box it was measured for.
 */
#include "ui/history/history_painters.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include "ui/common/brand.h"

namespace tallowick::ui {

namespace {

// Line width for unwrapped text, wide enough that no line breaks.
constexpr qreal unbounded = 1e6;

// Lays the text out in lines of lineHeight, the glyphs spread over each line box in proportion
// to their ascent and descent; gives the size the text takes.
QSizeF layOutLines(QTextLayout& layout, const QString& text, const QFont& font, qreal lineHeight,
                   qreal wrapWidth) {
    layout.setText(text);
    layout.setFont(font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setWrapMode(wrapWidth > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);

    const QFontMetricsF metrics(font);
    const qreal ascent = metrics.ascent();
    const qreal glyphs = metrics.ascent() + metrics.descent();
    // Shares the spare line height above and below the glyphs in proportion to ascent and descent:
    // ascent 12, descent 4 and lineHeight 20 give shift 12 × 20 / 16 − 12 = 3, so 3 px go above
    // and 1 below.
    const qreal shift = glyphs > 0 ? ascent * lineHeight / glyphs - ascent : 0;

    qreal widest = 0;
    int lines = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(wrapWidth > 0 ? wrapWidth : unbounded);
        line.setPosition(QPointF(0, lines * lineHeight + shift));
        widest = std::max(widest, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    if (wrapWidth > 0) {
        // As wide as the unwrapped text, at most the wrap width.
        QTextLayout single(text, font);
        QTextOption noWrap;
        noWrap.setWrapMode(QTextOption::NoWrap);
        single.setTextOption(noWrap);
        single.beginLayout();
        QTextLine line = single.createLine();
        line.setLineWidth(unbounded);
        const qreal natural = line.naturalTextWidth();
        single.endLayout();
        // Text that wraps has a natural width above wrapWidth, so its box takes the full wrap
        // width rather than the width of its widest broken line.
        widest = std::min(natural, wrapWidth);
    }
    return QSizeF(widest, lines * lineHeight);
}

PlacedText placed(const QString& text, const QFont& font, qreal lineHeight, qreal wrapWidth) {
    // The box holds only the measured size, at the origin; callers move it into place with
    // moveTopLeft.
    PlacedText p{text, font, lineHeight, wrapWidth, {}};
    p.box.setSize(measureText(text, font, lineHeight, wrapWidth));
    return p;
}

void draw(QPainter* painter, const PlacedText& text, const QColor& color) {
    QTextLayout layout;
    // Repeats the layout with the same text, font, line height and wrap width, so the lines land
    // where measureText sized them, offset by the box's corner.
    layOutLines(layout, text.text, text.font, text.lineHeight, text.wrapWidth);
    painter->setPen(color);
    layout.draw(painter, text.box.topLeft());
}

TextStyle resized(const TextStyle& style, qreal size, int weight) {
    TextStyle s = style;
    // The line height scales with the size: size 14 with lineHeight 20 resized to 10 gives 20 × 10
    // / 14 ≈ 14.29. A style size of 0 keeps the line height as it is.
    if (style.size > 0)
        s.lineHeight = style.lineHeight * size / style.size;
    s.size = size;
    s.weight = weight;
    return s;
}

QPainterPath roundedTop(const QRectF& r, qreal radius) {
    QPainterPath path;
    // Starts at the bottom-left, runs up and turns clockwise through the two top arcs before
    // coming back down, so the bottom corners stay square. The radius must fit within half the
    // width and within the height, which barCornerRadius ensures.
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    return path;
}

QColor withOpacity(QRgb rgb, double opacity) {
    QColor c = QColor::fromRgba(rgb);
    // Replaces the colour's own alpha: an opacity of 0.55 gives lround(140.25) = 140.
    c.setAlpha(static_cast<int>(std::lround(opacity * 255)));
    return c;
}

} // namespace

QSizeF measureText(const QString& text, const QFont& font, qreal lineHeight, qreal wrapWidth) {
    QTextLayout layout;
    return layOutLines(layout, text, font, lineHeight, wrapWidth);
}

// Axis.

HistoryAxisPainter::HistoryAxisPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

std::vector<PlacedText> HistoryAxisPainter::layOut(const ChartScale& scale, const QString& symbol,
                                                   const TextStyle& style, QSizeF column) {
    std::vector<PlacedText> labels;
    // A minimum of 1 keeps the label in wrap mode, since a wrap width of 0 would turn wrapping
    // off.
    const qreal wrap = std::max<qreal>(column.width() - chart::axisInset, 1);
    // One label per grid level, starting with the baseline value, each right-aligned axisInset
    // short of the column's edge and centred on its level.
    for (int k = 0; k < 4; ++k) {
        PlacedText label = placed(chart::amountText(symbol, chart::levelValue(scale, k)), style.font(),
                                  style.lineHeight, wrap);
        label.box.moveTopLeft(chart::axisLabelAt(k, column.width(), column.height(), label.box.size()));
        labels.push_back(std::move(label));
    }
    return labels;
}

void HistoryAxisPainter::setLow(double low) {
    // An unchanged value returns early; a change emits the signal and schedules a repaint through
    // update().
    if (low == scale_.low)
        return;
    scale_.low = low;
    emit lowChanged();
    update();
}

void HistoryAxisPainter::setHigh(double high) {
    if (high == scale_.high)
        return;
    scale_.high = high;
    emit highChanged();
    update();
}

void HistoryAxisPainter::setSymbol(const QString& symbol) {
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    emit symbolChanged();
    update();
}

// A painted item keeps its last picture, so a new style (a theme switch) must repaint too.
void HistoryAxisPainter::setLabelStyle(const TextStyle& style) {
    if (style == style_)
        return;
    style_ = style;
    emit labelStyleChanged();
    update();
}

void HistoryAxisPainter::setLabelColor(const QColor& color) {
    if (color == labelColor_)
        return;
    labelColor_ = color;
    emit labelColorChanged();
    update();
}

void HistoryAxisPainter::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    for (const PlacedText& label : layOut(scale_, symbol_, style_, size()))
        draw(painter, label, labelColor_);
}

// Bars.

HistoryBarsPainter::HistoryBarsPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

HistoryBarsPainter::Layout HistoryBarsPainter::layOut(const HistoryBars& bars, const ChartScale& scale,
                                                      const QString& symbol, const TextStyle& style,
                                                      QSizeF canvas, qreal from, qreal to) {
    Layout layout;
    for (int k = 0; k < 4; ++k)
        layout.gridY.push_back(chart::levelY(canvas.height(), k));
    const int n = bars.count();
    // The four grid lines are laid out even with no bars or no width, and these checks keep the
    // slot computation from dividing by zero.
    if (n == 0 || !(canvas.width() > 0))
        return layout;

    // A label may reach past its slot; one slot on each side covers it.
    const qreal slot = canvas.width() / n;
    // from and to mark the visible window in canvas coordinates. With slot 46, from 100 and to
    // 400, floor 2 − 1 and ceil 9 + 1 lay out bars 1 to 9, with both ends clamped to 0..n.
    const int first = std::clamp(static_cast<int>(std::floor(from / slot)) - 1, 0, n);
    const int last = std::clamp(static_cast<int>(std::ceil(to / slot)) + 1, first, n);

    // Value labels use the fixed size of 10 and month labels the style's own size; the current
    // bar's labels use weight 800, heavier than the others.
    const TextStyle valueStyle = resized(style, chart::valueLabelSize, 600);
    const TextStyle valueStyleCurrent = resized(style, chart::valueLabelSize, 800);
    const TextStyle monthStyle = resized(style, style.size, 500);
    const TextStyle monthStyleCurrent = resized(style, style.size, 800);
    for (int i = first; i < last; ++i) {
        const HistoryBar& bar = bars.items[static_cast<std::size_t>(i)];
        const QRectF rect = chart::barRect(i, n, canvas, bar.value, scale);
        layout.bars.push_back(Bar{rect, chart::barCornerRadius(rect), bar.current});

        const TextStyle& vs = bar.current ? valueStyleCurrent : valueStyle;
        PlacedText value = placed(chart::amountText(symbol, bar.value), vs.font(), vs.lineHeight, 0);
        value.box.moveTopLeft(chart::valueLabelAt(rect, value.box.size()));
        layout.values.push_back(std::move(value));

        const TextStyle& ms = bar.current ? monthStyleCurrent : monthStyle;
        PlacedText month = placed(bar.label, ms.font(), ms.lineHeight, 0);
        month.box.moveTopLeft(chart::monthLabelAt(rect, month.box.size(), canvas.height()));
        layout.months.push_back(std::move(month));
    }
    return layout;
}

void HistoryBarsPainter::setBars(const HistoryBars& bars) {
    // These setters always store the value and repaint, emitting the change signal only when the
    // value differs.
    const bool changed = !(bars == bars_);
    bars_ = bars;
    if (changed)
        emit barsChanged();
    update();
}

void HistoryBarsPainter::setLow(double low) {
    const bool changed = low != scale_.low;
    scale_.low = low;
    if (changed)
        emit lowChanged();
    update();
}

void HistoryBarsPainter::setHigh(double high) {
    const bool changed = high != scale_.high;
    scale_.high = high;
    if (changed)
        emit highChanged();
    update();
}

void HistoryBarsPainter::setSymbol(const QString& symbol) {
    const bool changed = symbol != symbol_;
    symbol_ = symbol;
    if (changed)
        emit symbolChanged();
    update();
}

void HistoryBarsPainter::setLabelStyle(const TextStyle& style) {
    const bool changed = !(style == style_);
    style_ = style;
    if (changed)
        emit labelStyleChanged();
    update();
}

void HistoryBarsPainter::setGridColor(const QColor& color) {
    const bool changed = color != gridColor_;
    gridColor_ = color;
    if (changed)
        emit gridColorChanged();
    update();
}

void HistoryBarsPainter::setCanvasWidth(qreal width) {
    const bool changed = width != canvasWidth_;
    canvasWidth_ = width;
    if (changed)
        emit canvasWidthChanged();
    update();
}

void HistoryBarsPainter::setOffset(qreal offset) {
    const bool changed = offset != offset_;
    offset_ = offset;
    if (changed)
        emit offsetChanged();
    update();
}

void HistoryBarsPainter::paint(QPainter* painter) {
    // The canvas is canvasWidth_ wide while the item shows only width() of it, starting at
    // offset_.
    const QSizeF canvas(canvasWidth_, height());
    const Layout layout = layOut(bars_, scale_, symbol_, style_, canvas, offset_, offset_ + width());

    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // Shifting by the offset draws the visible window at the item's origin, so the layout can stay
    // in canvas coordinates.
    painter->translate(-offset_, 0);

    QPen grid(gridColor_);
    grid.setWidthF(1);
    painter->setPen(grid);
    for (qreal y : layout.gridY)
        painter->drawLine(QLineF(0, y, canvas.width(), y));

    painter->setPen(Qt::NoPen);
    for (const Bar& bar : layout.bars) {
        // Each bar's gradient runs from brand orange at its top to brand red at its base, at full
        // opacity for the newest bar and at defaultOpacity for the rest.
        const double opacity = bar.current ? 1.0 : chart::defaultOpacity;
        QLinearGradient fill(bar.rect.topLeft(), bar.rect.bottomLeft());
        fill.setColorAt(0, withOpacity(brandOrange, opacity));
        fill.setColorAt(1, withOpacity(brandRed, opacity));
        painter->setBrush(fill);
        painter->drawPath(roundedTop(bar.rect, bar.radius));
    }
    painter->setBrush(Qt::NoBrush);

    // Labels are drawn last so they paint over the grid lines and bars.
    for (const PlacedText& text : layout.values)
        draw(painter, text, style_.color);
    for (const PlacedText& text : layout.months)
        draw(painter, text, style_.color);
}

} // namespace tallowick::ui
