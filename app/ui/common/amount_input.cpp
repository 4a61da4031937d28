#include "ui/common/amount_input.h"

#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "core/amounts.h"

namespace tallowick::ui {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

struct Parts {
    bool negative = false;
    std::string integer;  // digits before the point
    std::string fraction; // digits after it
    bool exponentNegative = false;
    std::string exponent; // digits
};

// The grammar of a decimal number; none when the text does not follow it.
std::optional<Parts> split(const std::string& s) {
    Parts p;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        p.negative = s[i] == '-';
        ++i;
    }
    while (i < s.size() && isDigit(s[i]))
        p.integer += s[i++];
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            p.fraction += s[i++];
    }
    if (p.integer.empty() && p.fraction.empty())
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            p.exponentNegative = s[i] == '-';
            ++i;
        }
        while (i < s.size() && isDigit(s[i]))
            p.exponent += s[i++];
        if (p.exponent.empty())
            return std::nullopt;
    }
    if (i != s.size())
        return std::nullopt;
    return p;
}

// Whether a value out of the range of a double is too large (rather than too
// small, which reads as zero), with every digit counted.
bool overflows(const Parts& p) {
    const DecimalOrder order = decimalOrder(p.integer, p.fraction, p.exponentNegative, p.exponent);
    return order.hasDigit && order.order > 0;
}

} // namespace

std::optional<double> readAmount(const QString& text) {
    QString cleaned;
    cleaned.reserve(text.size());
    for (QChar c : text) {
        if (c.category() == QChar::Separator_Space)
            continue;
        cleaned.append(c == u',' ? QChar(u'.') : c);
    }
    cleaned = cleaned.trimmed();
    for (QChar c : cleaned) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
    }
    const std::string ascii = cleaned.toStdString();
    const std::optional<Parts> parts = split(ascii);
    if (!parts)
        return std::nullopt;

    // from_chars takes no leading "+".
    const char* begin = ascii.data() + (ascii.front() == '+' ? 1 : 0);
    const char* end = ascii.data() + ascii.size();
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        if (overflows(*parts))
            return std::nullopt;
        return 0.0;
    }
    if (ec != std::errc() || ptr != end || !withinAmountRange(value))
        return std::nullopt;
    // "-0" is zero: no amount is stored or shown with a minus sign.
    return value == 0 ? 0.0 : value;
}

} // namespace tallowick::ui
