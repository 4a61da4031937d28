#pragma once
// Numbers that the carousel writes without `money`: a point as decimal
// separator, no grouping, whatever the language.

#include <QString>

namespace tallowick::ui {

// Exactly `decimals` decimals, halves (of the exact binary value) rounded away from zero.
QString plainFixed(double value, int decimals);
// A whole number, halves rounded away from zero.
inline QString plainWhole(double value) {
    return plainFixed(value, 0);
}
// Rounded down (toward minus infinity).
QString plainFloor(double value);

} // namespace tallowick::ui
