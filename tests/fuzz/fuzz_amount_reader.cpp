// The amount reading rule against an independent reading of the same grammar
// through strtod: the same amount, or no amount when strtod's value is out of
// the amount range (core/amounts.h); never a non-finite value or minus zero.

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <QString>

#include "core/amounts.h"
#include "ui/common/amount_input.h"

namespace {

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal grammar, checked by hand: sign, digits with at most one point
// (at least one digit), then e or E, a sign and digits.
bool decimal(const std::string& s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < s.size() && digit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && digit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponent = 0;
        while (i < s.size() && digit(s[i]))
            ++i, ++exponent;
        if (exponent == 0)
            return false;
    }
    return i == s.size();
}

std::optional<double> expected(const QString& input) {
    QString cleaned;
    for (const QChar c : input) {
        if (c.category() == QChar::Separator_Space)
            continue;
        cleaned.append(c == u',' ? QChar(u'.') : c);
    }
    cleaned = cleaned.trimmed();
    for (const QChar c : cleaned) {
        if (c.unicode() > 0x7F)
            return std::nullopt;
    }
    const std::string ascii = cleaned.toStdString();
    if (!decimal(ascii))
        return std::nullopt;
    errno = 0;
    const double value = std::strtod(ascii.c_str(), nullptr);
    if (!tallowick::withinAmountRange(value))
        return std::nullopt;
    return value == 0 ? 0.0 : value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<double> read = tallowick::ui::readAmount(text);
    if (read && (!tallowick::withinAmountRange(*read) || (*read == 0 && std::signbit(*read))))
        std::abort();
    const std::optional<double> wanted = expected(text);
    if (read.has_value() != wanted.has_value() || (read && *read != *wanted))
        std::abort();
    return 0;
}
