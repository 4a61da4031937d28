#include "ui/common/brand.h"

#include <QColor>

namespace tallowick::ui {

// Runs the gradient diagonally, orange at the top left to red at the bottom right, padded beyond
// both ends.
QLinearGradient brandGradient(const QRectF& box) {
    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    gradient.setColorAt(0, QColor::fromRgba(brandOrange));
    gradient.setColorAt(1, QColor::fromRgba(brandRed));
    gradient.setSpread(QGradient::PadSpread);
    return gradient;
}

} // namespace tallowick::ui
