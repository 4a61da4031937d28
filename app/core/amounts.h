#pragma once
// The range of every amount the user enters: an expense's monthly amount, a
// goal's target, current amount and monthly contribution, a contribution and
// the savings balance.
//
// kMaxAmount is 10^13 (ten trillion in any currency): far above any personal
// figure, even in currencies without decimals; below 2^53 / 100, so cents stay
// exact; and small enough that 150 expenses of it (1.5 x 10^15), every figure
// derived from them and a goal's current amount (kept within the same bound
// after each contribution) all stay finite.

#include <string_view>

namespace tallowick {

inline constexpr double kMaxAmount = 1e13;

// True when the amount is finite and at most kMaxAmount in size.
bool withinAmountRange(double amount);

// The power of ten of the first significant digit of a decimal number written
// as integer digits, fraction digits and an exponent (its sign apart), counted
// without ever overflowing, however many digits each part has (1234 gives 3,
// 0.05 gives -2, 0.5e3 gives 2). Zero, with no significant digit, gives none
// (false in `hasDigit`).
struct DecimalOrder {
    bool hasDigit = false;
    long long order = 0;
};
DecimalOrder decimalOrder(std::string_view integerDigits, std::string_view fractionDigits,
                          bool exponentNegative, std::string_view exponentDigits);

} // namespace tallowick
