/*
 * Paints an SVG resource into an offscreen image at the window's device pixel ratio, optionally
 * recolours it, and draws that image into the item. setSource checks validity only to feed the
 * valid property; paint builds a fresh renderer from source_ on every repaint.
 */
#include "ui/account/svg_logo.h"

#include <QImage>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>
#include <QtMath>

namespace tallowick::ui {

SvgLogo::SvgLogo(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void SvgLogo::setSource(const QString& source) {
    if (source == source_)
        return;
    source_ = source;
    valid_ = QSvgRenderer(source_).isValid();
    emit sourceChanged();
    update();
}

void SvgLogo::setTint(const QColor& tint) {
    if (tint == tint_)
        return;
    tint_ = tint;
    emit tintChanged();
    update();
}

void SvgLogo::paint(QPainter* painter) {
    QSvgRenderer renderer(source_);
    if (!renderer.isValid() || width() <= 0 || height() <= 0)
        return;
    const qreal scale = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The buffer is sized in physical pixels, rounded up: a 24×24 item at ratio 2 gets a 48×48
    // image, and setDevicePixelRatio lets the logical rectangles below fill it.
    QImage image(QSize(qCeil(width() * scale), qCeil(height() * scale)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p, QRectF(0, 0, width(), height()));
        if (tint_.alpha() > 0) {
            // Keeps the image's coverage, replaces its colours.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(QRectF(0, 0, width(), height()), tint_);
        }
    }
    painter->drawImage(QRectF(0, 0, width(), height()), image);
}

} // namespace tallowick::ui
