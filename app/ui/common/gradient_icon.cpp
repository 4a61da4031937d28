/*
 * Builds a Material Icons glyph outline for a name and paints it with the brand gradient. Setting
 * the name or size rebuilds the cached path and the square implicit size, and paint centres that
 * square in the item's box.
 */
#include "ui/common/gradient_icon.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include "ui/common/brand.h"

namespace tallowick::ui {

QPainterPath GradientIcon::glyph(const QString& name, qreal size) {
    QPainterPath path;
    if (name.isEmpty() || !(size > 0))
        return path;
    QFont font(QStringLiteral("Material Icons"));
    // The font takes a whole pixel size, and k scales the outline back to the exact size; for
    // example, size 24.4 gives 24 px and k ≈ 1.017.
    const int pixelSize = qMax(1, qRound(size));
    font.setPixelSize(pixelSize);
    const QFontMetricsF metrics(font);
    // The font's ligatures turn the name into one glyph.
    path.addText(QPointF(0, metrics.ascent()), font, name);
    const qreal k = size / pixelSize;
    const qreal advance = metrics.horizontalAdvance(name);
    const qreal lineHeight = metrics.ascent() + metrics.descent();
    QTransform place;
    place.scale(k, k);
    // The translation applies before the scale, in font pixels: it centres the glyph by its
    // advance and line height inside a square of pixelSize.
    place.translate((pixelSize - advance) / 2, (pixelSize - lineHeight) / 2);
    return place.map(path);
}

GradientIcon::GradientIcon(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    rebuild();
}

void GradientIcon::setName(const QString& name) {
    if (name == name_)
        return;
    name_ = name;
    rebuild();
    emit nameChanged();
}

void GradientIcon::setSize(qreal size) {
    if (qFuzzyCompare(size, size_))
        return;
    size_ = size;
    rebuild();
    emit sizeChanged();
}

void GradientIcon::rebuild() {
    glyph_ = glyph(name_, size_);
    setImplicitWidth(size_);
    setImplicitHeight(size_);
    update();
}

void GradientIcon::paint(QPainter* painter) {
    // Nothing is painted when the outline is empty or the size is zero or less.
    if (glyph_.isEmpty() || size_ <= 0)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // Drawn at its own size, centred in whatever box the item is given.
    painter->translate((width() - size_) / 2, (height() - size_) / 2);
    painter->fillPath(glyph_, brandGradient(QRectF(0, 0, size_, size_)));
}

} // namespace tallowick::ui
