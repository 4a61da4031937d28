/*
 * Tests the amount bound and the decimal-order helper. withinAmountRange must admit values up to
 * kMaxAmount in either sign and reject anything past it, infinity and NaN. A Burn of 150 expenses
 * at the bound must still give finite figures, and cents must stay exact there. decimalOrder must
 * find the power of ten of a number's leading significant digit from its text parts without
 * overflowing on inputs millions of digits long.
 */
#include "core/amounts.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "core/burn.h"

namespace tallowick {
namespace {

TEST(AmountRange, BoundKeepsEveryFigureOf150ExpensesFinite) {
    EXPECT_TRUE(withinAmountRange(0));
    EXPECT_TRUE(withinAmountRange(kMaxAmount));
    EXPECT_TRUE(withinAmountRange(-kMaxAmount));
    // nextafter gives the smallest double above kMaxAmount, so the bound is inclusive and nothing
    // beyond it passes.
    EXPECT_FALSE(withinAmountRange(std::nextafter(kMaxAmount, 2 * kMaxAmount)));
    EXPECT_FALSE(withinAmountRange(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(withinAmountRange(std::numeric_limits<double>::quiet_NaN()));

    std::vector<Expense> expenses(150);
    for (auto& e : expenses)
        e.amount = kMaxAmount;
    const Burn burn = Burn::of(expenses);
    for (const double figure : {burn.monthly, burn.daily(), burn.weekly(), burn.sleepCost(), burn.perSecond(),
                                burn.workHoursNeeded()})
        EXPECT_TRUE(std::isfinite(figure));
    // Cents stay exact up to the bound.
    EXPECT_EQ(kMaxAmount * 100 + 1 - kMaxAmount * 100, 1);
}

TEST(AmountRange, DecimalOrderCountsEveryDigitWithoutOverflowing) {
    struct Case {
        std::string integer, fraction;
        bool negative;
        std::string exponent;
        bool hasDigit;
        long long order;
    };
    // Rows are integer digits, fraction digits, exponent sign, exponent digits. "0"."5" with
    // exponent 3 is 500, order 2; "007" with exponent -2 is 0.07, order -2. In the long row the 1
    // sits at -2000001, and 20000000 more gives 17999999. A forty-nine exponent expects an order
    // of 10^17 with the exponent's sign.
    const Case cases[] = {
        {"1234", "", false, "", true, 3},
        {"0", "05", false, "", true, -2},
        {"0", "5", false, "3", true, 2},
        {"007", "", true, "2", true, -2},
        {"0", "000", false, "99", false, 0},
        {"", "", false, "", false, 0},
        {"0", std::string(2000000, '0') + "1", false, "20000000", true, 17999999},
        {"1" + std::string(3000000, '0'), "", true, "20000000", true, -17000000},
        {"1", "", false, std::string(40, '9'), true, 100'000'000'000'000'000LL},
        {"1", "", true, std::string(40, '9'), true, -100'000'000'000'000'000LL},
    };
    for (const Case& c : cases) {
        const DecimalOrder order = decimalOrder(c.integer, c.fraction, c.negative, c.exponent);
        // substr keeps the message short for rows millions of digits long.
        EXPECT_EQ(order.hasDigit, c.hasDigit) << c.integer.substr(0, 10) << "." << c.fraction.substr(0, 10);
        if (c.hasDigit) {
            EXPECT_EQ(order.order, c.order) << c.integer.substr(0, 10) << "." << c.fraction.substr(0, 10);
        }
    }
}

} // namespace
} // namespace tallowick
