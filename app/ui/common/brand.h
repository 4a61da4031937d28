#pragma once
// The two brand colours and the gradient painted into icons and big numbers.

#include <QLinearGradient>
#include <QRectF>
#include <QRgb>

namespace tallowick::ui {

inline constexpr QRgb brandRed = 0xFFE11D48;
inline constexpr QRgb brandOrange = 0xFFFF7A1A;

// Orange at the box's top-left corner to red at its bottom-right; colours are
// clamped beyond the ends.
QLinearGradient brandGradient(const QRectF& box);

} // namespace tallowick::ui
