/*
 * Checks the history chart: the scale chosen from monthly averages, bar and grid geometry in a 220
 * tall canvas whose plot runs from y 22 to the baseline at y 196, the amount texts, and the axis
 * and bar painters' layouts. Bar layouts are compared with chart::barRect itself, so painters and
 * geometry stay in step.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/money.h"
#include "ui/common/theme.h"
#include "ui/history/history_chart.h"
#include "ui/history/history_painters.h"

namespace tallowick::ui {
namespace {

HistoryBars barsOf(const std::vector<double>& values) {
    HistoryBars bars;
    // Labels are M0, M1 and so on, and only the last month is current.
    for (std::size_t i = 0; i < values.size(); ++i)
        bars.items.push_back({QStringLiteral("M%1").arg(i), values[i], i + 1 == values.size()});
    return bars;
}

TEST(HistoryScale, FloorAndHeadroomFollowTheSpreadOfTheValues) {
    struct Case {
        std::vector<double> values;
        double low;
        double high;
    };
    // With a spread d = max − min, the floor is min − 0.6·d and the top max + 0.192·d: {50, 60}
    // gives 44 and 61.92. When the spread is under 2 % of the high or the floor would be negative,
    // the floor is 0 and the top 1.12·max: {2, 10} gives 0 and 11.2.
    const Case cases[] = {
        {{10, 11}, 9.4, 11.192},
        {{11, 10, 10.5}, 9.4, 11.192}, // order does not matter
        {{5}, 0, 5.6},                 // one month: 1.12 times its average
        {{7, 7, 7}, 0, 7.84},          // equal months
        {{100, 101}, 0, 113.12},       // spread under 2 % of the high
        {{2, 10}, 0, 11.2},            // the floor would fall below 0
        {{50, 60}, 44, 61.92},
        {{0, 0}, 0, 0}, // every average 0
        {{}, 0, 0},
    };
    for (const Case& c : cases) {
        const ChartScale s = chartScale(c.values);
        EXPECT_NEAR(s.low, c.low, 1e-9) << testing::PrintToString(c.values);
        EXPECT_NEAR(s.high, c.high, 1e-9) << testing::PrintToString(c.values);
    }
}

TEST(HistoryScale, TenAndElevenFillAThirdAndNineTenthsOfThePlot) {
    const ChartScale s = chartScale({10, 11});
    // A bar's fraction is (value − low) / (high − low), here (10 − 9.4) / 1.792; its height is
    // that fraction of the 174 between top and baseline.
    EXPECT_NEAR(chart::barFraction(10, s), 0.6 / 1.792, 1e-12);
    EXPECT_NEAR(chart::barFraction(11, s), 1.6 / 1.792, 1e-12);
    const QSizeF canvas(600, 220);
    EXPECT_NEAR(chart::barRect(0, 2, canvas, 10, s).height(), 174 * 0.6 / 1.792, 1e-9);
    EXPECT_NEAR(chart::barRect(1, 2, canvas, 11, s).height(), 174 * 1.6 / 1.792, 1e-9);
}

TEST(HistoryGeometry, CanvasFillsTheWidthAndGivesEachMonthAtLeastItsSlot) {
    // The cases fit max(width − 52, 46 × months): 600 for 652 and 4 months, 644 for 14 months in
    // 300, and 0 for no months.
    EXPECT_EQ(chart::canvasWidth(652, 4), 600);  // few months: the whole width beside the axis
    EXPECT_EQ(chart::canvasWidth(300, 14), 644); // many: 46 per month, wider than the view
    EXPECT_EQ(chart::canvasWidth(40, 0), 0);
    // 196 − 58k: the four levels split the 174 of the plot into three equal steps.
    const qreal levels[] = {196, 138, 80, 22};
    for (int k = 0; k < 4; ++k)
        EXPECT_DOUBLE_EQ(chart::levelY(220, k), levels[k]) << k;
}

TEST(HistoryGeometry, BarsStandOnTheBaselineCentredInTheirSlots) {
    struct Case {
        int index;
        int count;
        qreal width;
        double value;
        QRectF rect;
        qreal radius;
    };
    const ChartScale s{0, 200};
    // Four slots in 600 are 150 wide: bar 0 is centred at 75, so its 30 starts at 60, and 100 of
    // 200 is half of 174, 87 high with its top at 109. Fourteen slots in 644 are 46 wide, 62 % of
    // that is 28.52, and 50 of 200 gives 43.5.
    const Case cases[] = {
        // Wide slots: bars stop at 30 wide.
        {0, 4, 600, 200, QRectF(60, 22, 30, 174), 7},
        {3, 4, 600, 100, QRectF(510, 109, 30, 87), 7},
        // Narrow slots: 62 % of the slot.
        {13, 14, 644, 50, QRectF(13 * 46 + 23 - 14.26, 196 - 43.5, 28.52, 43.5), 7},
        // At the scale's low, or below it, a bar keeps 3 of height and its corners fit in it.
        {1, 4, 600, 0, QRectF(210, 193, 30, 3), 3},
        {1, 4, 600, -40, QRectF(210, 193, 30, 3), 3},
        // Above the high it stops at the top of the plot.
        {2, 4, 600, 900, QRectF(360, 22, 30, 174), 7},
    };
    for (const Case& c : cases) {
        const QRectF r = chart::barRect(c.index, c.count, QSizeF(c.width, 220), c.value, s);
        EXPECT_NEAR(r.left(), c.rect.left(), 1e-9) << c.index << " of " << c.count;
        EXPECT_NEAR(r.top(), c.rect.top(), 1e-9) << c.index << " of " << c.count;
        EXPECT_NEAR(r.width(), c.rect.width(), 1e-9) << c.index << " of " << c.count;
        EXPECT_NEAR(r.bottom(), 196, 1e-9) << c.index << " of " << c.count;
        EXPECT_DOUBLE_EQ(chart::barCornerRadius(r), c.radius) << c.index << " of " << c.count;
    }
}

TEST(HistoryGeometry, EveryAverageZeroDrawsMinimumBarsWithoutDividingByZero) {
    // All zero makes low and high both 0; bars keep their 3 of height with a finite top, and every
    // level prints "$0.00".
    const ChartScale s = chartScale({0, 0, 0});
    for (int i = 0; i < 3; ++i) {
        const QRectF r = chart::barRect(i, 3, QSizeF(300, 220), 0, s);
        EXPECT_DOUBLE_EQ(r.height(), 3);
        EXPECT_TRUE(std::isfinite(r.top()));
    }
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(chart::amountText(QStringLiteral("$"), chart::levelValue(s, k)), QStringLiteral("$0.00"));
}

TEST(HistoryGeometry, AmountsLoseTheirDecimalsFromOneHundredOn) {
    struct Case {
        const char* symbol;
        double value;
        const char* text;
    };
    // Below 100 two decimals; from 100 on the value is rounded and grouped, so 1234.5 shows as
    // "$1,235".
    const Case cases[] = {
        {"$", 99.994, "$99.99"}, {"$", 100, "$100"},         {"$", 1234.5, "$1,235"},
        {"$", 9.4, "$9.40"},     {"\u00A5", 9.4, "\u00A59"}, // a zero-decimal currency shows none
    };
    for (const Case& c : cases)
        EXPECT_EQ(chart::amountText(QString::fromUtf8(c.symbol), c.value), QString::fromUtf8(c.text))
            << c.value;
}

class HistoryPainterLayout : public testing::Test {
  protected:
    TextStyle style = buildTheme(Brightness::Dark).labelSmall;
};

TEST_F(HistoryPainterLayout, AxisLabelsEndBeforeTheBarsCentredOnTheirLevels) {
    const ChartScale s{0, 200};
    // The axis column is 52 wide and labels end at 46; the levels of 0 to 200 are 0, 66.67, 133.33
    // and 200, and 133.33 loses its decimals.
    const auto labels = HistoryAxisPainter::layOut(s, QStringLiteral("$"), style, QSizeF(52, 220));
    ASSERT_EQ(labels.size(), 4u);
    const char* texts[] = {"$0.00", "$66.67", "$133", "$200"};
    for (int k = 0; k < 4; ++k) {
        const PlacedText& label = labels[static_cast<std::size_t>(k)];
        EXPECT_EQ(label.text, QString::fromUtf8(texts[k]));
        EXPECT_NEAR(label.box.right(), 46, 1e-9) << k;
        EXPECT_NEAR(label.box.center().y(), chart::levelY(220, k), 1e-9) << k;
        EXPECT_DOUBLE_EQ(label.box.height(), style.lineHeight) << k;
    }
}

TEST_F(HistoryPainterLayout, AnAxisLabelWiderThanTheColumnWrapsWithinIt) {
    const auto labels =
        HistoryAxisPainter::layOut({0, 30000}, QStringLiteral("FCFA"), style, QSizeF(52, 220));
    // "30,000 FCFA" is wider than 46, so it wraps to two lines that still centre on the top level
    // at 22.
    const PlacedText& top = labels[3];
    EXPECT_EQ(top.text, QStringLiteral("30,000 FCFA"));
    EXPECT_DOUBLE_EQ(top.box.width(), 46);
    EXPECT_DOUBLE_EQ(top.box.height(), 2 * style.lineHeight);
    EXPECT_NEAR(top.box.center().y(), 22, 1e-9);
}

TEST_F(HistoryPainterLayout, LabelsSitAboveEachBarAndUnderThePlot) {
    const HistoryBars bars = barsOf({50, 150, 120});
    const ChartScale s = chartScale({50, 150, 120});
    const QSizeF canvas(600, 220);
    // The last two arguments bound the visible part of the canvas; here all 600 is visible.
    const auto layout = HistoryBarsPainter::layOut(bars, s, QStringLiteral("$"), style, canvas, 0, 600);
    ASSERT_EQ(layout.bars.size(), 3u);
    ASSERT_EQ(layout.values.size(), 3u);
    ASSERT_EQ(layout.months.size(), 3u);
    EXPECT_EQ(layout.gridY, (std::vector<qreal>{196, 138, 80, 22}));

    const char* values[] = {"$50.00", "$150", "$120"};
    for (std::size_t i = 0; i < 3; ++i) {
        const QRectF rect = chart::barRect(static_cast<int>(i), 3, canvas, bars.items[i].value, s);
        EXPECT_EQ(layout.bars[i].rect, rect);
        EXPECT_EQ(layout.bars[i].current, i == 2);
        EXPECT_EQ(layout.values[i].text, QString::fromUtf8(values[i]));
        // Value labels end 3 above the bar and month labels start at 202, 6 below the baseline,
        // both centred on the bar.
        EXPECT_NEAR(layout.values[i].box.bottom(), rect.top() - 3, 1e-9) << i;
        EXPECT_NEAR(layout.values[i].box.center().x(), rect.center().x(), 1e-9) << i;
        EXPECT_EQ(layout.months[i].text, bars.items[i].label);
        EXPECT_NEAR(layout.months[i].box.top(), 202, 1e-9) << i;
        EXPECT_NEAR(layout.months[i].box.center().x(), rect.center().x(), 1e-9) << i;
        EXPECT_EQ(layout.values[i].font.pixelSize(), 10);
        EXPECT_EQ(layout.months[i].font.pixelSize(), 11);
    }
    // The newest month is the heaviest.
    EXPECT_EQ(layout.values[2].font.weight(), QFont::ExtraBold);
    EXPECT_EQ(layout.values[0].font.weight(), QFont::DemiBold);
    EXPECT_EQ(layout.months[2].font.weight(), QFont::ExtraBold);
    EXPECT_EQ(layout.months[0].font.weight(), QFont::Medium);
}

TEST_F(HistoryPainterLayout, OnlyTheBarsNearTheVisiblePartAreLaidOut) {
    // 120 months of 46 make a canvas 5520 wide; only its last 500, about 11 slots, is visible, so
    // fewer than 15 bars are laid out, the first starting at or before the visible left edge and
    // the last being the current month.
    std::vector<double> values(120, 10);
    const HistoryBars bars = barsOf(values);
    const QSizeF canvas(120 * 46, 220);
    const auto layout = HistoryBarsPainter::layOut(bars, chartScale(values), QStringLiteral("$"), style,
                                                   canvas, canvas.width() - 500, canvas.width());
    ASSERT_FALSE(layout.bars.empty());
    EXPECT_LT(layout.bars.size(), 15u);
    EXPECT_TRUE(layout.bars.back().current);
    EXPECT_LE(layout.bars.front().rect.left(), canvas.width() - 500);
}

} // namespace
} // namespace tallowick::ui
