#include "ui/carousel/carousel_numbers.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace tallowick::ui {

namespace {

// Binary digits after the point of a finite a > 0; its exact decimal expansion
// has as many decimals, the last one a 5.
int fractionBits(double a) {
    int exponent = 0;
    const double m = std::frexp(a, &exponent); // a = m * 2^exponent, m in [0.5, 1)
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(m, 53));
    const int lowest = exponent - 53 + std::countr_zero(mantissa);
    return lowest < 0 ? -lowest : 0;
}

QString format(double a, int decimals) {
    // Largest double: 309 integer digits.
    char buf[400];
    const auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buf, res.ptr - buf);
}

} // namespace

QString plainFixed(double value, int decimals) {
    const int d = std::clamp(decimals, 0, 60);
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    double a = std::fabs(value);
    // to_chars rounds the exact value half to even; a tie is exactly d + 1 binary
    // decimals, and the next double up rounds it away from zero instead.
    if (a > 0 && fractionBits(a) == d + 1)
        a = std::nextafter(a, INFINITY);
    QString text = format(a, d);
    const bool zero = text.count(u'0') + text.count(u'.') == text.size();
    if (value < 0 && !zero)
        text.prepend(u'-');
    return text;
}

QString plainFloor(double value) {
    return plainFixed(std::floor(value), 0);
}

} // namespace tallowick::ui
