#include "ui/common/fire_number.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QTextBoundaryFinder>

#include "ui/common/brand.h"

namespace tallowick::ui {

namespace {

constexpr qreal letterSpacing = -2;

bool isDigit(const QString& cluster) {
    return cluster.size() == 1 && cluster.front() >= u'0' && cluster.front() <= u'9';
}

} // namespace

FireNumber::Layout FireNumber::layOut(const QString& text, qreal size) {
    Layout layout;
    if (!(size > 0))
        return layout;
    // Outlines are made at a whole pixel size, then scaled to the exact size.
    QFont font = QGuiApplication::font();
    const int pixelSize = qMax(1, qRound(size));
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Black);
    font.setKerning(false);
    const qreal k = size / pixelSize;
    const QFontMetricsF metrics(font);

    // Every digit takes the widest digit's cell, so a changing figure does not jitter.
    qreal digitCell = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        digitCell = std::max(digitCell, metrics.horizontalAdvance(QChar(d)));

    QPainterPath path;
    qreal x = 0;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    while (clusters.toNextBoundary() != -1) {
        const qsizetype to = clusters.position();
        const QString cluster = text.mid(from, to - from);
        from = to;
        layout.starts.append(x * k);
        qreal advance = metrics.horizontalAdvance(cluster);
        qreal glyphX = x;
        if (isDigit(cluster)) {
            glyphX += (digitCell - advance) / 2;
            advance = digitCell;
        }
        path.addText(QPointF(glyphX, metrics.ascent()), font, cluster);
        // Letter spacing follows every character, the last one too.
        x += advance + letterSpacing / k;
    }
    QTransform scale;
    scale.scale(k, k);
    layout.glyphs = scale.map(path);
    layout.box = QSizeF(std::max<qreal>(0, x) * k, (metrics.ascent() + metrics.descent()) * k);
    return layout;
}

FireNumber::FireNumber(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    relayOut();
}

void FireNumber::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    relayOut();
    emit textChanged();
}

void FireNumber::setSize(qreal size) {
    if (qFuzzyCompare(size, size_))
        return;
    size_ = size;
    relayOut();
    emit sizeChanged();
}

qreal FireNumber::fitScale() const {
    const QSizeF natural = layout_.box;
    qreal scale = 1;
    if (natural.width() > 0)
        scale = std::min(scale, width() / natural.width());
    // A height set below the implicit one shrinks the text as well.
    if (natural.height() > 0 && height() < implicitHeight())
        scale = std::min(scale, height() / natural.height());
    return std::max<qreal>(0, scale);
}

void FireNumber::relayOut() {
    layout_ = layOut(text_, size_);
    setImplicitWidth(layout_.box.width());
    updateImplicitHeight();
    update();
}

void FireNumber::updateImplicitHeight() {
    // The box shrinks with the text, so nothing below it keeps an empty gap.
    const qreal widthScale =
        layout_.box.width() > 0 ? std::clamp(width() / layout_.box.width(), qreal(0), qreal(1)) : 1;
    setImplicitHeight(layout_.box.height() * widthScale);
}

void FireNumber::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.width() != oldGeometry.width())
        updateImplicitHeight();
    update();
}

void FireNumber::paint(QPainter* painter) {
    const qreal scale = fitScale();
    if (layout_.glyphs.isEmpty() || scale <= 0)
        return;
    const QSizeF shown = layout_.box * scale;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate((width() - shown.width()) / 2, (height() - shown.height()) / 2);
    painter->scale(scale, scale);
    // The gradient spans the text's own box, not the item's.
    painter->fillPath(layout_.glyphs, brandGradient(QRectF(QPointF(0, 0), layout_.box)));
}

} // namespace tallowick::ui
