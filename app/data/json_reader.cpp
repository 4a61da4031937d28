/*
 * Parses JSON text into ordered Json values by recursive descent over a pointer into the text.
 * Reader either reads one whole document or hands the elements of a top-level array to a callback
 * one at a time, so a long array need not be held at once. It accepts only JSON's four whitespace
 * characters, checks every non-ASCII byte sequence as UTF-8, decodes escapes including surrogate
 * pairs, limits nesting, and keeps whole numbers as 64-bit integers where they fit. Every error
 * throws JsonReadError with the byte offset where reading stopped.
 */
#include "data/json_reader.h"

#include "core/amounts.h"

#include <charconv>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

namespace tallowick {

namespace {

// The deepest value allowed, counted from 0 at the top; it bounds the recursion through value,
// object and array.
constexpr int maxDepth = 512;

class Reader {
  public:
    // A leading byte-order mark is skipped, but begin_ stays at the text's start, so error offsets
    // count its three bytes.
    explicit Reader(std::string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {
        if (text.starts_with("\xEF\xBB\xBF")) {
            p_ += 3;
        }
    }

    Json document() {
        // Only whitespace may follow the value, so a second value after it fails.
        Json result = value(0);
        skipSpace();
        if (p_ != end_) {
            fail("unexpected text after the value");
        }
        return result;
    }

    // A top-level array, one element at a time; false (nothing read) when the text is some other value.
    bool elements(const std::function<void(Json&&)>& onElement) {
        // Empty or whitespace-only text also returns false instead of failing.
        skipSpace();
        if (atEnd() || peek() != '[') {
            return false;
        }
        ++p_;
        skipSpace();
        if (!atEnd() && peek() == ']') {
            ++p_;
        } else {
            for (;;) {
                // Elements start at depth 1, as they do inside array, so the nesting limit matches
                // readJson's; each element is moved into the callback and not kept.
                onElement(value(1));
                skipSpace();
                if (atEnd()) {
                    fail("unexpected end");
                }
                const char c = *p_++;
                if (c == ']') {
                    break;
                }
                if (c != ',') {
                    --p_;
                    fail("expected ',' or ']'");
                }
            }
        }
        // When trailing text fails here, every element has already reached onElement.
        skipSpace();
        if (p_ != end_) {
            fail("unexpected text after the value");
        }
        return true;
    }

  private:
    [[noreturn]] void fail(const char* what) const {
        // The offset is p_ - begin_. Callers step p_ back first where needed so that it names the
        // offending byte: [1;2] fails at byte 2.
        throw JsonReadError(std::string("invalid JSON at byte ") + std::to_string(p_ - begin_) + ": " + what);
    }

    bool atEnd() const { return p_ == end_; }
    char peek() const { return *p_; }

    void skipSpace() {
        while (!atEnd() && (peek() == ' ' || peek() == '\n' || peek() == '\r' || peek() == '\t')) {
            ++p_;
        }
    }

    void expect(char c, const char* what) {
        skipSpace();
        if (atEnd() || peek() != c) {
            fail(what);
        }
        ++p_;
    }

    Json value(int depth) {
        if (depth > maxDepth) {
            fail("nested too deeply");
        }
        skipSpace();
        if (atEnd()) {
            fail("unexpected end");
        }
        // Anything else, including a stray letter, goes to number, which reports invalid value
        // when the text starts with neither '-' nor a digit.
        switch (peek()) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"': {
            std::string text;
            string(text);
            return Json(std::move(text));
        }
        case 't':
            literal("true");
            return Json(true);
        case 'f':
            literal("false");
            return Json(false);
        case 'n':
            literal("null");
            return Json(nullptr);
        default:
            return number();
        }
    }

    void literal(std::string_view word) {
        // The length is checked first, so the comparison never reads past end_; tru at the end of
        // the text fails.
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word) {
            fail("invalid literal");
        }
        p_ += word.size();
    }

    Json object(int depth) {
        ++p_;
        Json result = Json::object();
        skipSpace();
        if (!atEnd() && peek() == '}') {
            ++p_;
            return result;
        }
        std::string key;
        for (;;) {
            skipSpace();
            if (atEnd() || peek() != '"') {
                fail("expected a member name");
            }
            key.clear();
            string(key);
            expect(':', "expected ':'");
            // A repeated name keeps its first place and takes the last value.
            result[key] = value(depth + 1);
            skipSpace();
            if (atEnd()) {
                fail("unexpected end");
            }
            const char c = *p_++;
            if (c == '}') {
                return result;
            }
            if (c != ',') {
                --p_;
                fail("expected ',' or '}'");
            }
        }
    }

    Json array(int depth) {
        ++p_;
        Json result = Json::array();
        skipSpace();
        if (!atEnd() && peek() == ']') {
            ++p_;
            return result;
        }
        for (;;) {
            result.push_back(value(depth + 1));
            skipSpace();
            if (atEnd()) {
                fail("unexpected end");
            }
            const char c = *p_++;
            if (c == ']') {
                return result;
            }
            if (c != ',') {
                --p_;
                fail("expected ',' or ']'");
            }
        }
    }

    // run marks the start of bytes copied unchanged. They are appended in one go at the closing
    // quote or before an escape, and run restarts after the escape.
    void string(std::string& out) {
        ++p_;
        const char* run = p_;
        for (;;) {
            if (atEnd()) {
                fail("unterminated text");
            }
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                out.append(run, p_);
                ++p_;
                return;
            }
            // Control bytes must be escaped in JSON text, so a literal tab or newline inside
            // quotes fails.
            if (c < 0x20) {
                fail("control character in text");
            }
            if (c == '\\') {
                out.append(run, p_);
                escape(out);
                run = p_;
            } else if (c < 0x80) {
                ++p_;
            } else {
                // The sequence is only validated and stepped over; its bytes stay in the run and
                // are copied as they are.
                utf8Sequence();
            }
        }
    }

    // Steps over one well-formed multi-byte UTF-8 sequence.
    void utf8Sequence() {
        const auto lead = static_cast<unsigned char>(peek());
        int trailing = 0;
        std::uint32_t code = 0;
        // C0 and C1 are left out because every two-byte sequence they start is overlong; leads
        // from F5 up are rejected as well.
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailing = 1;
            code = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trailing = 2;
            code = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trailing = 3;
            code = lead & 0x07u;
        } else {
            fail("invalid UTF-8");
        }
        // The lead and all its trailing bytes must lie before end_: with two trailing bytes, three
        // bytes must remain.
        if (end_ - p_ <= trailing) {
            fail("invalid UTF-8");
        }
        for (int i = 1; i <= trailing; ++i) {
            const auto next = static_cast<unsigned char>(p_[i]);
            if ((next & 0xC0u) != 0x80u) {
                fail("invalid UTF-8");
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // Two-byte overlongs are already excluded by the lead range. E0 80 80 decodes to 0 and
        // fails here, F4 90 80 80 fails at 0x110000, and ED A0 80 fails as the surrogate 0xD800.
        const bool overlong = (trailing == 2 && code < 0x800) || (trailing == 3 && code < 0x10000);
        if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
            fail("invalid UTF-8");
        }
        p_ += trailing + 1;
    }

    // Exactly four hex digits of either case; the bounds check comes first, so a short tail fails
    // without reading past end_.
    std::uint32_t hex4() {
        if (end_ - p_ < 4) {
            fail("invalid \\u escape");
        }
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i, ++p_) {
            const char h = peek();
            code <<= 4;
            if (h >= '0' && h <= '9') {
                code |= static_cast<std::uint32_t>(h - '0');
            } else if (h >= 'a' && h <= 'f') {
                code |= static_cast<std::uint32_t>(h - 'a' + 10);
            } else if (h >= 'A' && h <= 'F') {
                code |= static_cast<std::uint32_t>(h - 'A' + 10);
            } else {
                fail("invalid \\u escape");
            }
        }
        return code;
    }

    static void appendUtf8(std::string& out, std::uint32_t code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    void escape(std::string& out) {
        ++p_;
        if (atEnd()) {
            fail("unterminated text");
        }
        const char c = *p_++;
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return;
        case 'b':
            out += '\b';
            return;
        case 'f':
            out += '\f';
            return;
        case 'n':
            out += '\n';
            return;
        case 'r':
            out += '\r';
            return;
        case 't':
            out += '\t';
            return;
        case 'u':
            break;
        default:
            --p_;
            fail("invalid escape");
        }
        std::uint32_t code = hex4();
        // A low surrogate cannot start a pair.
        if (code >= 0xDC00 && code <= 0xDFFF) {
            fail("lone surrogate");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
                fail("lone surrogate");
            }
            p_ += 2;
            const std::uint32_t low = hex4();
            if (low < 0xDC00 || low > 0xDFFF) {
                fail("lone surrogate");
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
    }

    void digits() {
        if (atEnd() || peek() < '0' || peek() > '9') {
            fail("invalid number");
        }
        while (!atEnd() && peek() >= '0' && peek() <= '9') {
            ++p_;
        }
    }

    // Whole numbers stay integers (unsigned unless negative) while they fit, as nlohmann keeps them.
    Json number() {
        const char* start = p_;
        const bool negative = peek() == '-';
        if (negative) {
            ++p_;
        }
        const char* integer = p_;
        // A leading 0 is taken alone, so 01 reads as 0 and the 1 then fails as unexpected text.
        if (!atEnd() && peek() == '0') {
            ++p_;
        } else if (!atEnd() && peek() >= '1' && peek() <= '9') {
            digits();
        } else {
            fail(negative ? "invalid number" : "invalid value");
        }
        const std::string_view integerDigits(integer, static_cast<std::size_t>(p_ - integer));
        const char* fraction = nullptr;
        const char* exponent = nullptr;
        std::string_view fractionDigits;
        std::string_view exponentDigits;
        bool exponentNegative = false;
        // digits needs at least one digit, so 1. and 1e fail while 1.5e+3 passes.
        if (!atEnd() && peek() == '.') {
            fraction = ++p_;
            digits();
            fractionDigits = std::string_view(fraction, static_cast<std::size_t>(p_ - fraction));
        }
        if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
            exponent = ++p_;
            if (!atEnd() && (peek() == '+' || peek() == '-')) {
                exponentNegative = peek() == '-';
                ++p_;
            }
            const char* first = p_;
            digits();
            exponentDigits = std::string_view(first, static_cast<std::size_t>(p_ - first));
        }
        // Only a number with no fraction and no exponent can become an integer, so 1.0 and 1e2
        // become doubles.
        if (fraction == nullptr && exponent == nullptr) {
            if (negative) {
                std::int64_t n = 0;
                // The parsed text includes the minus sign. Past the int64 range, as with
                // -9223372036854775809, from_chars fails and the value falls through to a double.
                if (const auto r = std::from_chars(start, p_, n); r.ec == std::errc() && r.ptr == p_) {
                    return Json(n);
                }
            } else {
                std::uint64_t n = 0;
                // 18446744073709551616, one past the uint64 range, likewise becomes a double.
                if (const auto r = std::from_chars(start, p_, n); r.ec == std::errc() && r.ptr == p_) {
                    return Json(n);
                }
            }
        }
        double d = 0;
        const auto r = std::from_chars(start, p_, d);
        if (r.ec == std::errc() && r.ptr == p_) {
            return Json(d);
        }
        // Too small for a double reads as zero, as strtod gives it; too large is an
        // error. The digits' count is part of the size: 0.<a million zeros>1e999999 is small.
        if (r.ec == std::errc::result_out_of_range &&
            decimalOrder(integerDigits, fractionDigits, exponentNegative, exponentDigits).order < 0) {
            // The sign is kept, so -1e-400 gives -0.0.
            return Json(negative ? -0.0 : 0.0);
        }
        fail("number out of range");
    }

    const char* begin_;
    const char* p_;
    const char* end_;
};

} // namespace

// Each call builds its own Reader, so no state carries over between calls; the returned values own
// their text.
Json readJson(std::string_view text) {
    return Reader(text).document();
}

bool readJsonArray(std::string_view text, const std::function<void(Json&&)>& onElement) {
    return Reader(text).elements(onElement);
}

} // namespace tallowick
