/*
 * Formats amounts as text for the current language. grouped rounds an amount to a fixed number of
 * decimals, with ties going away from zero, then inserts the thousands separators and decimal mark
 * of English or French. money adds the currency symbol before or after that text. The language is
 * process-wide state that setCurrentLang sets and each call reads. Month names in both languages
 * are picked from fixed tables by the date's month.
 */
#include "core/money.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "core/currency.h"

namespace tallowick {

namespace {

std::string& langValue() {
    // Defaults to "en" until setCurrentLang runs.
    static std::string lang = "en";
    return lang;
}

const std::unordered_map<std::string_view, int>& decimalsBySymbol() {
    static const std::unordered_map<std::string_view, int> map = [] {
        std::unordered_map<std::string_view, int> m;
        for (const Currency& c : currencies) {
            // A symbol shared by several entries keeps the decimals of the last one. The keys are
            // views into the static table, so they stay valid for the whole program.
            m[c.symbol] = c.decimals;
        }
        return m;
    }();
    return map;
}

// Binary digits after the point in the exact value of a finite a >= 0. Its exact
// decimal expansion has as many decimals, and its last one is a 5.
int fractionBits(double a) {
    auto bits = std::bit_cast<std::uint64_t>(a);
    // In the binary64 layout, 11 exponent bits sit above 52 mantissa bits. The sign bit is ignored
    // because a >= 0.
    auto exponent = static_cast<int>((bits >> 52) & 0x7ff);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    if (mantissa == 0 && exponent == 0) {
        return 0;
    }
    // The value is mantissa * 2^scale. Subnormals (exponent 0) use 2^-1074 and have no hidden bit.
    int scale = exponent == 0 ? -1074 : exponent - 1075;
    if (exponent != 0) {
        mantissa |= std::uint64_t{1} << 52;
    }
    // Trailing zero bits lower the count: 0.75 = 3 * 2^-2 gives 2, and 0.75 has 2 decimals.
    int lowest = scale + std::countr_zero(mantissa);
    return lowest < 0 ? -lowest : 0;
}

// a >= 0 in fixed point with d decimals, rounded from its exact value, ties away from zero.
void appendFixed(std::string& out, double a, int d) {
    // The exact expansion has f decimals ending in 5, so a tie at d decimals is exactly f == d + 1.
    // Any other case is no tie, and to_chars rounds correctly from the exact value.
    bool tie = fractionBits(a) == d + 1;
    // For example, 2.5 with d = 0 has one fraction bit, so it prints as 2.5 and rounds up to 3.
    // Likewise, 0.125 with d = 2 prints as 0.125 and becomes 0.13.
    int precision = tie ? d + 1 : d;
    // Largest double: 309 integer digits.
    std::size_t need = 312 + static_cast<std::size_t>(precision);
    char stack[512];
    std::string heap;
    char* buf = stack;
    // Only a precision above 200 decimals needs the heap, since 312 + 200 is exactly 512.
    if (need > sizeof stack) {
        heap.resize(need);
        buf = heap.data();
    }
    auto res = std::to_chars(buf, buf + need, a, std::chars_format::fixed, precision);
    char* end = res.ptr;
    if (tie) {
        --end; // drop the final 5 and round the rest up
        if (d == 0) {
            --end; // and the point before it
        }
        char* p = end;
        bool carry = true;
        // The carry skips over the point: 9.75 at d = 1 drops its 5 and turns the 7 into 8, giving
        // 9.8.
        while (carry && p != buf) {
            --p;
            if (*p == '.') {
                continue;
            }
            if (*p == '9') {
                *p = '0';
            } else {
                ++*p;
                carry = false;
            }
        }
        // When the carry runs past the first digit, a 1 goes in front: 9.5 at d = 0 becomes 0 plus
        // the carry, which gives 10.
        if (carry) {
            out.push_back('1');
        }
    }
    out.append(buf, end);
}

} // namespace

const std::string& currentLang() {
    return langValue();
}

void setCurrentLang(std::string lang) {
    langValue() = std::move(lang);
}

bool noDecimals(std::string_view symbol) {
    const auto& map = decimalsBySymbol();
    auto it = map.find(symbol);
    return it != map.end() && it->second == 0;
}

std::string grouped(int digits, double amount) {
    // Any language other than "fr" is formatted the English way.
    const bool fr = currentLang() == "fr";
    const int d = digits < 0 ? 0 : digits;

    std::string s;
    if (std::isnan(amount)) {
        s = "NaN";
    } else if (std::isinf(amount)) {
        s = "Infinity";
    } else {
        // The sign is added separately, so the magnitude is formatted here. Because -0.0 < 0 is
        // false, a negative zero prints with no minus sign.
        appendFixed(s, amount == 0 ? 0.0 : std::fabs(amount), d);
    }

    std::size_t point = s.find('.');
    std::size_t intLen = point == std::string::npos ? s.size() : point;
    bool allDigits = true;
    // NaN and Infinity contain no digits, so they get no separators.
    for (std::size_t i = 0; i < intLen; ++i) {
        allDigits = allDigits && s[i] >= '0' && s[i] <= '9';
    }

    std::string out;
    out.reserve(s.size() + intLen + 4);
    if (amount < 0) {
        out.push_back('-');
    }
    for (std::size_t i = 0; i < intLen; ++i) {
        // A separator goes before each digit whose distance to the end of the integer part is a
        // multiple of three: 1234567 gives 1,234,567, and French uses a narrow no-break space
        // instead of the comma.
        if (allDigits && i > 0 && (intLen - i) % 3 == 0) {
            out.append(fr ? "\u202F" : ",");
        }
        out.push_back(s[i]);
    }
    if (point != std::string::npos) {
        out.push_back(fr ? ',' : '.');
        out.append(s, point + 1, std::string::npos);
    }
    return out;
}

std::string money(std::string_view symbol, double amount, int digits) {
    int d = digits;
    // A zero-decimal currency drops a request for two or fewer decimals to none, but keeps a
    // request for more than two.
    if (noDecimals(symbol) && d <= 2) {
        d = 0;
    }
    std::string n = grouped(d, amount);
    // FCFA is the only symbol placed after the number, with a space.
    if (symbol == "FCFA") {
        return n + " FCFA";
    }
    std::string out;
    out.reserve(symbol.size() + 1 + n.size());
    out.append(symbol);
    char last = symbol.empty() ? '\0' : symbol.back();
    // A symbol ending in an ASCII letter, such as CHF or KSh, gets a space before the number,
    // while $ or € does not.
    if ((last >= 'A' && last <= 'Z') || (last >= 'a' && last <= 'z')) {
        out.push_back(' ');
    }
    out.append(n);
    return out;
}

namespace {

constexpr std::string_view frNames[] = {"janvier",   "f\u00E9vrier", "mars",     "avril",
                                        "mai",       "juin",         "juillet",  "ao\u00FBt",
                                        "septembre", "octobre",      "novembre", "d\u00E9cembre"};
constexpr std::string_view enNames[] = {"January",   "February", "March",    "April",
                                        "May",       "June",     "July",     "August",
                                        "September", "October",  "November", "December"};
constexpr std::string_view frShort[] = {"janv.", "f\u00E9vr.", "mars",  "avr.", "mai",  "juin",
                                        "juil.", "ao\u00FBt",  "sept.", "oct.", "nov.", "d\u00E9c."};
constexpr std::string_view enShort[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

std::string pick(const std::string_view (&names)[12], Date date) {
    auto m = static_cast<unsigned>(date.month());
    // A month outside 1 to 12 gives an empty string instead of reading past the table.
    return m >= 1 && m <= 12 ? std::string(names[m - 1]) : std::string();
}

} // namespace

std::string monthName(Date date, std::string_view lang) {
    return pick(lang == "fr" ? frNames : enNames, date);
}

std::string monthYear(Date date, std::string_view lang) {
    std::string name = monthName(date, lang);
    // Every French month name starts with an ASCII letter.
    if (lang == "fr" && !name.empty() && name[0] >= 'a' && name[0] <= 'z') {
        // The French name is capitalised for use as a title, so "mars" becomes "Mars" before the
        // year is appended.
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    }
    return name + " " + std::to_string(static_cast<int>(date.year()));
}

std::string monthShort(Date date, std::string_view lang) {
    return pick(lang == "fr" ? frShort : enShort, date);
}

} // namespace tallowick
