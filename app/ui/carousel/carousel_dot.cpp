/*
 * Paints one pill-shaped page dot: its plain colour lies beneath the brand gradient, which is
 * drawn at opacity highlight, so values between 0 and 1 cross-fade the two. Property changes and
 * size changes schedule a repaint.
 */
#include "ui/carousel/carousel_dot.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "ui/common/brand.h"

namespace tallowick::ui {

CarouselDot::CarouselDot(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    // The pill changes width while it animates.
    connect(this, &QQuickItem::widthChanged, this, [this] { update(); });
    connect(this, &QQuickItem::heightChanged, this, [this] { update(); });
}

void CarouselDot::setColor(const QColor& color) {
    if (color == color_)
        return;
    color_ = color;
    update();
    emit colorChanged();
}

void CarouselDot::setHighlight(qreal highlight) {
    highlight = std::clamp(highlight, qreal(0), qreal(1));
    // qFuzzyCompare fails when a value is 0, so both sides are shifted by 1; clamping first means
    // out-of-range writes that land on the current value emit nothing.
    if (qFuzzyCompare(highlight + 1, highlight_ + 1))
        return;
    highlight_ = highlight;
    update();
    emit highlightChanged();
}

void CarouselDot::paint(QPainter* painter) {
    const QRectF box(0, 0, width(), height());
    if (box.isEmpty())
        return;
    // The radius is half the shorter side, so a square box gives a circle and a wider box gives a
    // capsule.
    const qreal radius = std::min(box.width(), box.height()) / 2;
    QPainterPath pill;
    pill.addRoundedRect(box, radius, radius);
    painter->setRenderHint(QPainter::Antialiasing);
    if (highlight_ < 1)
        painter->fillPath(pill, color_);
    if (highlight_ > 0) {
        painter->setOpacity(highlight_);
        painter->fillPath(pill, brandGradient(box));
    }
}

} // namespace tallowick::ui
