/*
 * Checks an amount against kMaxAmount and finds the power of ten of a decimal number's first
 * significant digit straight from its digit strings, so that a text of any length can be sized
 * without turning it into a double first.
 */
#include "core/amounts.h"

#include <cmath>

namespace tallowick {

namespace {

// Far beyond any digit count a text can have, and far from overflowing when
// digit counts are added to it.
constexpr long long kOrderCap = 1'000'000'000'000'000'000LL / 10;

} // namespace

bool withinAmountRange(double amount) {
    // Both bounds are inclusive, so exactly 1e13 or -1e13 passes.
    return std::isfinite(amount) && std::fabs(amount) <= kMaxAmount;
}

DecimalOrder decimalOrder(std::string_view integerDigits, std::string_view fractionDigits,
                          bool exponentNegative, std::string_view exponentDigits) {
    DecimalOrder result;
    const std::size_t firstInteger = integerDigits.find_first_not_of('0');
    if (firstInteger != std::string_view::npos) {
        // The digits from the first nonzero one to the end, less one: "00123" gives 5 - 2 - 1 = 2.
        result.order = static_cast<long long>(integerDigits.size() - firstInteger) - 1;
    } else {
        const std::size_t firstFraction = fractionDigits.find_first_not_of('0');
        if (firstFraction == std::string_view::npos)
            return result; // zero
        // With no nonzero integer digit, the first nonzero fraction digit at index k gives order
        // -(k + 1): "05" gives -2.
        result.order = -static_cast<long long>(firstFraction) - 1;
    }
    result.hasDigit = true;
    long long exponent = 0;
    for (const char c : exponentDigits) {
        exponent = exponent * 10 + (c - '0');
        // Once the exponent reaches the cap it stays there and later digits are ignored.
        if (exponent >= kOrderCap) {
            exponent = kOrderCap;
            break;
        }
    }
    // 0.5e3 gives order -1 plus 3, which is 2.
    result.order += exponentNegative ? -exponent : exponent;
    return result;
}

} // namespace tallowick
