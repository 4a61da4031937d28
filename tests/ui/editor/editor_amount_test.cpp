#include <cmath>
#include <optional>

#include <QString>

#include <gtest/gtest.h>

#include "ui/common/amount_input.h"

namespace tallowick::ui {
namespace {

TEST(ReadAmount, FollowsTheOneReadingRule) {
    struct Case {
        const char16_t* text;
        std::optional<double> amount;
    };
    const Case cases[] = {
        {u"1 234,56", 1234.56},
        {u"12,5", 12.5},
        {u"1,234.56", std::nullopt}, // two points once the comma is one
        {u".5", 0.5},
        {u"5.", 5.0},
        {u"-5", -5.0},
        {u"+7", 7.0},
        {u"  42\t", 42.0},
        {u"1\u00A0234", 1234.0}, // a no-break space is a space too
        {u"2e3", 2000.0},
        {u"2E-1", 0.2},
        {u"1e+2", 100.0},
        {u"0", 0.0},
        {u"-0", 0.0},
        {u"1e-400", 0.0}, // below the smallest double: zero, still an amount
        {u"1e400", std::nullopt},
        {u"-1e400", std::nullopt},
        {u"inf", std::nullopt},
        {u"Infinity", std::nullopt},
        {u"nan", std::nullopt},
        {u"", std::nullopt},
        {u"   ", std::nullopt},
        {u".", std::nullopt},
        {u"-", std::nullopt},
        {u"1e", std::nullopt},
        {u"e5", std::nullopt},
        {u"12abc", std::nullopt},
        {u"0x10", std::nullopt},
        {u"1..2", std::nullopt},
        {u"--1", std::nullopt},
        {u"\u0661\u0662", std::nullopt}, // digits of another script
        // The bound on every amount (core/amounts.h), both signs.
        {u"10000000000000", 1e13},
        {u"1e13", 1e13},
        {u"-1e13", -1e13},
        {u"10000000000000.01", std::nullopt},
        {u"1e308", std::nullopt},
        {u"-1e300", std::nullopt},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        const std::optional<double> read = readAmount(text);
        ASSERT_EQ(read.has_value(), c.amount.has_value()) << text.toStdString();
        if (read) {
            EXPECT_DOUBLE_EQ(*read, *c.amount) << text.toStdString();
            EXPECT_FALSE(std::signbit(*read) && *read == 0) << text.toStdString();
        }
    }
}

// The digits' count is part of an amount's size, however many there are.
TEST(ReadAmount, CountsEveryDigitInTheRangeRule) {
    const QString zeros(200000, u'0');
    EXPECT_EQ(readAmount(QStringLiteral("0.") + zeros + QStringLiteral("1e1500000")), std::nullopt);
    EXPECT_EQ(readAmount(QStringLiteral("0.") + zeros + QStringLiteral("1e200001")), 1.0);
    EXPECT_EQ(readAmount(QStringLiteral("1") + zeros + QStringLiteral("e-1500000")), 0.0);
    EXPECT_EQ(readAmount(QStringLiteral("1") + zeros + QStringLiteral("e-199998")), 100.0);
    EXPECT_EQ(readAmount(QStringLiteral("1e") + QString(40, u'9')), std::nullopt);
    EXPECT_EQ(readAmount(QStringLiteral("1e-") + QString(40, u'9')), 0.0);
}

} // namespace
} // namespace tallowick::ui
