#include <gtest/gtest.h>

#include "ui/common/gradient_icon.h"

using tallowick::ui::GradientIcon;

namespace {

TEST(GradientIcon, TheLigatureNameBecomesOneGlyphInsideItsSquare) {
    const QPainterPath fire = GradientIcon::glyph(QStringLiteral("local_fire_department"), 48);
    ASSERT_FALSE(fire.isEmpty());
    const QRectF bounds = fire.boundingRect();
    // Spelled out, the name would be many times wider than the icon.
    EXPECT_GE(bounds.left(), -0.5);
    EXPECT_LE(bounds.right(), 48.5);
    EXPECT_GE(bounds.top(), -0.5);
    EXPECT_LE(bounds.bottom(), 48.5);
    EXPECT_GT(bounds.width(), 20);
}

} // namespace
