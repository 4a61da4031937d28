/*
 * Checks FireNumber's layout and painting. The static layOut gives each character a start offset
 * and the text a box for a pixel size, and a sized item is painted into a transparent image whose
 * painted pixels are then measured. The tests check that digits sit in fixed cells, that each
 * advance is two pixels short, that the figure scales down to fit its width but never up, and that
 * fully covered pixels follow a diagonal orange-to-red gradient.
 */
#include <algorithm>
#include <optional>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "ui/common/fire_number.h"

using tallowick::ui::FireNumber;

namespace {

// The bounds of the painted (non-transparent) pixels.
std::optional<QRect> inkBounds(const QImage& image) {
    // The box starts inverted, left at the width and right at -1, so the first painted pixel sets
    // every side, and a right still at -1 means nothing was painted.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    if (right < 0)
        return std::nullopt;
    // A QRect built from two corner points includes both, so a lone pixel at (3,4) gives a 1×1
    // rect.
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage render(FireNumber& number) {
    // Sizes are rounded up, so a width of 203.4 gets 204 columns and no ink is cut off at the
    // edge.
    QImage image(qCeil(number.width()), qCeil(number.height()), QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are not initialised, so it is cleared before painting for inkBounds to
    // see only the painted ink.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    number.paint(&painter);
    return image;
}

TEST(FireNumber, DigitsKeepTheirPlacesWhenTheFigureChanges) {
    for (const QString& pair : {QStringLiteral("1,111.11|8,888.88"), QStringLiteral("€1,111.11|€8,888.88"),
                                QStringLiteral("1 111,11 kr|8 888,88 kr")}) {
        const QStringList texts = pair.split(u'|');
        const FireNumber::Layout ones = FireNumber::layOut(texts[0], 72);
        const FireNumber::Layout eights = FireNumber::layOut(texts[1], 72);
        ASSERT_EQ(ones.starts.size(), texts[0].size());
        // Digits 1 and 8 must get the same starts, so a changing figure does not shift its
        // separators or currency sign.
        EXPECT_EQ(ones.starts, eights.starts) << texts[0].toStdString();
        EXPECT_DOUBLE_EQ(ones.box.width(), eights.box.width());
    }
}

TEST(FireNumber, EveryCharacterIsFollowedByMinusTwoPixels) {
    QFont font = QGuiApplication::font();
    font.setPixelSize(72);
    font.setWeight(QFont::Black);
    const QFontMetricsF metrics(font);
    // The cell is the widest digit advance, the width every digit is expected to take.
    qreal cell = 0;
    for (char16_t d = u'0'; d <= u'9'; ++d)
        cell = std::max(cell, metrics.horizontalAdvance(QChar(d)));

    const FireNumber::Layout layout = FireNumber::layOut(QStringLiteral("8.8"), 72);
    ASSERT_EQ(layout.starts.size(), 3);
    // For "8.8" at 72 px the dot starts one cell minus 2 in, and the second 8 starts after the
    // dot's own advance minus another 2.
    EXPECT_NEAR(layout.starts[1], cell - 2, 1e-6);
    EXPECT_NEAR(layout.starts[2], cell - 2 + metrics.horizontalAdvance(u'.') - 2, 1e-6);
    // The last character loses its 2 pixels as well: three advances, each two short, make the box.
    EXPECT_NEAR(layout.box.width(), 2 * (cell - 2) + metrics.horizontalAdvance(u'.') - 2, 1e-6);
}

TEST(FireNumber, ScalesDownToItsWidthAndNeverUp) {
    FireNumber number;
    number.setSize(72);
    number.setText(QStringLiteral("€12,345.67"));
    const qreal natural = number.implicitWidth();
    const qreal naturalHeight = number.implicitHeight();
    // Above 200 pixels wide, halving the width is a clear test of the scale.
    ASSERT_GT(natural, 200);

    struct Case {
        qreal width;
        qreal scale;
    };
    // Half the natural width gives scale 0.5, while the natural and double widths both stay at 1.
    for (const Case& c : {Case{natural / 2, 0.5}, Case{natural, 1}, Case{natural * 2, 1}}) {
        number.setWidth(c.width);
        // The height follows implicitHeight, which itself shrinks with the fit scale.
        number.setHeight(number.implicitHeight());
        EXPECT_NEAR(number.fitScale(), c.scale, 1e-9) << c.width;
        EXPECT_NEAR(number.implicitHeight(), naturalHeight * c.scale, 1e-9);
        const std::optional<QRect> ink = inkBounds(render(number));
        ASSERT_TRUE(ink.has_value());
        // One line of glyphs, as wide as the scaled text (glyph sides aside).
        EXPECT_NEAR(ink->width(), natural * c.scale, 12 * c.scale + 2) << c.width;
        EXPECT_LE(ink->height(), naturalHeight * c.scale + 1);
    }
}

TEST(FireNumber, GradientRunsOrangeToRedOverTheGlyphsOnly) {
    FireNumber number;
    number.setSize(120);
    number.setText(QStringLiteral("88"));
    // Sized to its natural extent, so the fit scale is 1 and the gradient spans the whole image.
    number.setWidth(number.implicitWidth());
    number.setHeight(number.implicitHeight());
    const QImage image = render(number);
    const std::optional<QRect> ink = inkBounds(image);
    ASSERT_TRUE(ink.has_value());
    // Outside the glyphs nothing is painted: the box's corners stay clear.
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(image.width() - 1, image.height() - 1)), 0);

    // Every fully covered pixel has the gradient's colour at its place in the
    // text's box: orange at the top-left corner, red at the bottom-right.
    const QColor orange(0xFF, 0x7A, 0x1A), red(0xE1, 0x1D, 0x48);
    const qreal w = number.width(), h = number.height();
    int covered = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Edge pixels with partial alpha are skipped, since their premultiplied colour is
            // blended with transparency.
            if (qAlpha(pixel) != 255)
                continue;
            ++covered;
            // The pixel centre is projected onto the diagonal from (0,0) to (w,h) and normalised,
            // so the box's centre gives (w²/2+h²/2)/(w²+h²), which is 0.5.
            const qreal t = std::clamp(((x + 0.5) * w + (y + 0.5) * h) / (w * w + h * h), 0.0, 1.0);
            ASSERT_NEAR(qRed(pixel), orange.red() + (red.red() - orange.red()) * t, 3) << x << "," << y;
            ASSERT_NEAR(qGreen(pixel), orange.green() + (red.green() - orange.green()) * t, 3)
                << x << "," << y;
            ASSERT_NEAR(qBlue(pixel), orange.blue() + (red.blue() - orange.blue()) * t, 3) << x << "," << y;
        }
    // At least a quarter of the ink box must be fully covered, so the colour check cannot pass on
    // a handful of pixels.
    EXPECT_GT(covered, ink->width() * ink->height() / 4);
}

} // namespace
