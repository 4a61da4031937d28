/*
 * Parses the store file's bytes in one forward pass and gives either the stored values by key or
 * an error text that names only a byte position or an entry number. read() walks the outer object
 * and hands each member's value to typedEntry(), which reads the inner object through scalar(),
 * number() and string(). Values of any other shape are checked and passed over by skipValue(). All
 * helpers share the cursor at_, move it past what they consumed, and return false on a syntax
 * error, which ends the read. An entry of the wrong form is still parsed through, and it makes the
 * file damaged only after the whole text has passed the syntax checks.
 */
#include "kv_store/store_file_reader.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <QByteArrayView>

#include <locale.h>

namespace tallowick::plugins {

namespace {

// The file's text read in one pass: the same values nlohmann's parser and the
// form's rules give, and damaged where either refuses. A long text (a list of
// thousands of expenses) is copied run by run between its escapes.
class FileReader {
  public:
    // Only pointers into `bytes` are kept, so the array must outlive the reader; readStoreFile
    // builds and uses it within one expression.
    explicit FileReader(const QByteArray& bytes)
        : begin_(bytes.constData()), at_(begin_), end_(begin_ + bytes.size()) {}

    // Syntax is checked to the end before any entry's form is judged, so a text with both a badly
    // formed entry and a later syntax error reports the syntax error.
    std::variant<StoredValues, QString> read() {
        // A leading byte order mark is skipped, as nlohmann skips it.
        if (end_ - at_ >= 3 && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0)
            at_ += 3;
        skipSpace();
        if (at_ == end_)
            return syntaxError();
        // A top-level value that is not an object is still parsed in full. Well-formed JSON of the
        // wrong shape, such as `[1,2]`, then gets the shape error, while broken JSON gets its byte
        // position.
        if (*at_ != '{') {
            if (!skipValue())
                return syntaxError();
            skipSpace();
            return at_ == end_ ? QStringLiteral("not a JSON object") : syntaxError();
        }
        ++at_;
        // A key given twice keeps its last entry, as in nlohmann's object.
        std::map<QByteArray, std::optional<StoredValue>> entries;
        skipSpace();
        if (at_ != end_ && *at_ == '}') {
            ++at_;
        } else {
            for (;;) {
                skipSpace();
                QByteArray key;
                if (!string(key) || !colon())
                    return syntaxError();
                std::optional<StoredValue> entry;
                if (!typedEntry(entry))
                    return syntaxError();
                // A later duplicate replaces an earlier one even when only the earlier one was of
                // the form, so `{"k":{"int":1},"k":5}` is damaged.
                entries.insert_or_assign(std::move(key), std::move(entry));
                skipSpace();
                if (at_ == end_)
                    return syntaxError();
                if (*at_ == ',') {
                    ++at_;
                    continue;
                }
                if (*at_ != '}')
                    return syntaxError();
                ++at_;
                break;
            }
        }
        skipSpace();
        // nlohmann takes a NUL byte as the end of the text and reads no further.
        if (at_ != end_ && *at_ != '\0')
            return syntaxError();

        StoredValues values;
        values.reserve(qsizetype(entries.size()));
        // Entries are counted in the map's byte order of keys, not in their order in the text:
        // with keys "b" then "a", a bad "b" is reported as entry 2.
        int entry = 0;
        for (auto& [key, value] : entries) {
            ++entry;
            // Keys can carry data too (an account id): only the entry's place is named.
            if (!value)
                return QStringLiteral("entry %1 is not of the stored form").arg(entry);
            // string() has already refused keys that are not valid UTF-8, so this conversion loses
            // nothing.
            values.insert(QString::fromUtf8(key), std::move(*value));
        }
        return values;
    }

  private:
    // What a member's value is, as far as the form looks at it.
    struct Scalar {
        enum class Kind { Text, Integer, Unsigned, Float, True, False, Other } kind = Kind::Other;
        QByteArray text;
        qint64 integer = 0;
        std::uint64_t unsignedInteger = 0;
        double number = 0;
    };

    // Positions count from 1 at the buffer's first byte, byte order mark included, and name the
    // place where the failing helper left the cursor.
    QString syntaxError() const { return QStringLiteral("not valid JSON at byte %1").arg(at_ - begin_ + 1); }

    // Only these four JSON whitespace bytes are skipped; a form feed or any other byte is left for
    // the caller to refuse.
    void skipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
            ++at_;
    }

    // Space after the colon is skipped too, so callers read the value straight away.
    bool colon() {
        skipSpace();
        if (at_ == end_ || *at_ != ':')
            return false;
        ++at_;
        skipSpace();
        return true;
    }

    // {"<type>": value}: the decoded value, or none when the entry is of another form.
    // False on a syntax error.
    bool typedEntry(std::optional<StoredValue>& decoded) {
        if (at_ == end_)
            return false;
        if (*at_ != '{')
            return skipValue();
        ++at_;
        // Duplicate type names collapse to the last one, so `{"int":1,"int":2}` is one member and
        // decodes to 2, while `{"int":1,"bool":true}` has two members and is not of the form.
        std::map<QByteArray, Scalar> members;
        skipSpace();
        if (at_ != end_ && *at_ == '}') {
            ++at_;
            return true; // no member: not of the form
        }
        for (;;) {
            skipSpace();
            QByteArray type;
            if (!string(type) || !colon())
                return false;
            Scalar value;
            if (!scalar(value))
                return false;
            members.insert_or_assign(std::move(type), std::move(value));
            skipSpace();
            if (at_ == end_)
                return false;
            if (*at_ == ',') {
                ++at_;
                continue;
            }
            if (*at_ != '}')
                return false;
            ++at_;
            break;
        }
        if (members.size() != 1)
            return true;
        const auto& [type, value] = *members.begin();
        using Kind = Scalar::Kind;
        // A type name paired with a kind it does not accept leaves `decoded` empty. For example,
        // {"int": 1.5} or {"bool": 1} is reported by read() as not of the stored form.
        if (type == "string" && value.kind == Kind::Text) {
            decoded = value.text;
        } else if (type == "int" && value.kind == Kind::Integer) {
            decoded = value.integer;
        } else if (type == "int" && value.kind == Kind::Unsigned) {
            // Non-negative integers arrive as Unsigned. Above 9223372036854775807 they do not fit
            // qint64, so the entry stays undecoded rather than wrapping to a negative number.
            if (value.unsignedInteger <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
                decoded = static_cast<qint64>(value.unsignedInteger);
        } else if (type == "double") {
            // A double accepts any JSON number. Integers above 2^53 round to a representable
            // double, so 9007199254740993 reads as 9007199254740992.
            if (value.kind == Kind::Integer)
                decoded = static_cast<double>(value.integer);
            else if (value.kind == Kind::Unsigned)
                decoded = static_cast<double>(value.unsignedInteger);
            else if (value.kind == Kind::Float)
                decoded = value.number;
            else if (value.kind == Kind::Text && value.text == "NaN")
                decoded = std::numeric_limits<double>::quiet_NaN();
            else if (value.kind == Kind::Text && value.text == "Infinity")
                decoded = std::numeric_limits<double>::infinity();
            else if (value.kind == Kind::Text && value.text == "-Infinity")
                decoded = -std::numeric_limits<double>::infinity();
        } else if (type == "bool" && (value.kind == Kind::True || value.kind == Kind::False)) {
            decoded = value.kind == Kind::True;
        }
        return true;
    }

    bool scalar(Scalar& value) {
        if (at_ == end_)
            return false;
        // Only the first byte is used to dispatch. Null, objects and arrays become Kind::Other,
        // but skipValue still checks them, so their syntax errors come to the surface.
        switch (*at_) {
        case '"':
            value.kind = Scalar::Kind::Text;
            return string(value.text);
        case 't':
            value.kind = Scalar::Kind::True;
            // The kind is set before the literal is checked; a failure stops the whole read, so
            // the stale kind is never used.
            return literal("true");
        case 'f':
            value.kind = Scalar::Kind::False;
            return literal("false");
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            // number() sets the kind itself, since the result can be Integer, Unsigned or Float.
            return number(&value);
        default:
            value.kind = Scalar::Kind::Other;
            return skipValue();
        }
    }

    // Raw bytes are compared and nothing after the word is checked here. `truex` passes this step
    // and then fails where a separator is expected.
    bool literal(std::string_view word) {
        if (std::size_t(end_ - at_) < word.size() || std::memcmp(at_, word.data(), word.size()) != 0)
            return false;
        at_ += word.size();
        return true;
    }

    // A number by the JSON grammar; integers as nlohmann keeps them (signed when
    // negative, unsigned otherwise, a double past their range).
    bool number(Scalar* value) {
        const char* start = at_;
        if (at_ != end_ && *at_ == '-')
            ++at_;
        if (at_ == end_ || !isDigit(*at_))
            return false;
        // A leading zero ends the integer part, so `012` stops after `0`, and the caller then
        // meets `1` where it expects a comma or a closing brace.
        if (*at_ == '0')
            ++at_;
        else
            while (at_ != end_ && isDigit(*at_))
                ++at_;
        bool integral = true;
        if (at_ != end_ && *at_ == '.') {
            integral = false;
            ++at_;
            if (at_ == end_ || !isDigit(*at_))
                return false;
            while (at_ != end_ && isDigit(*at_))
                ++at_;
        }
        if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
            integral = false;
            ++at_;
            if (at_ != end_ && (*at_ == '+' || *at_ == '-'))
                ++at_;
            if (at_ == end_ || !isDigit(*at_))
                return false;
            while (at_ != end_ && isDigit(*at_))
                ++at_;
        }
        Scalar skipped;
        if (!value)
            value = &skipped; // a value passed over is refused on the same grounds
        // Each integer is tried first in its exact type. from_chars fails on overflow, so
        // -9223372036854775809 and 18446744073709551616 fall through to strtod and become Float.
        if (integral) {
            if (*start == '-') {
                const auto [end, error] = std::from_chars(start, at_, value->integer);
                if (error == std::errc() && end == at_) {
                    value->kind = Scalar::Kind::Integer;
                    return true;
                }
            } else {
                const auto [end, error] = std::from_chars(start, at_, value->unsignedInteger);
                if (error == std::errc() && end == at_) {
                    value->kind = Scalar::Kind::Unsigned;
                    return true;
                }
            }
        }
        // As nlohmann reads it: strtod in the C locale, whatever the program's.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        // strtod needs a terminated string, while in the buffer the number runs straight into the
        // following text, so the token is copied out.
        const std::string token(start, at_);
        value->number = strtod_l(token.c_str(), nullptr, c);
        value->kind = Scalar::Kind::Float;
        // nlohmann refuses a number past the range of a double.
        return std::isfinite(value->number);
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // -1 marks a byte that is not a hex digit; hex4 refuses the escape on it.
    static int hexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Exactly four hex digits are read, in either case, so `00e9` gives 0xE9. The cursor moves
    // only when all four are valid.
    bool hex4(unsigned& code) {
        if (end_ - at_ < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(at_[i]);
            if (digit < 0)
                return false;
            code = code * 16 + unsigned(digit);
        }
        at_ += 4;
        return true;
    }

    // Encodes by size class. Callers pass at most 0x10FFFF and never a lone surrogate, so the
    // four-byte branch covers every value above 0xFFFF. For example, 0xE9 becomes C3 A9.
    static void appendUtf8(QByteArray& out, unsigned code) {
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    // A JSON string at at_, its escapes decoded; false unless it is one, in UTF-8.
    bool string(QByteArray& out) {
        if (at_ == end_ || *at_ != '"')
            return false;
        ++at_;
        out.clear();
        // Room for the whole text up front: a long one otherwise grows, and is copied, many times.
        const char* close = at_;
        while (close != end_ && *close != '"') {
            if (*close == '\\' && end_ - close < 2)
                return false; // cut after a backslash
            close += *close == '\\' ? 2 : 1;
        }
        out.reserve(close - at_);
        bool highBytes = false;
        for (;;) {
            const char* run = at_;
            // Plain bytes are copied as one run. The run stops at the closing quote, at a
            // backslash, or at a control byte below 0x20, which JSON forbids raw inside strings.
            while (at_ != end_ && *at_ != '"' && *at_ != '\\' && static_cast<unsigned char>(*at_) >= 0x20) {
                highBytes |= static_cast<unsigned char>(*at_) >= 0x80;
                ++at_;
            }
            out.append(run, at_ - run);
            if (at_ == end_ || static_cast<unsigned char>(*at_) < 0x20)
                return false;
            if (*at_ == '"') {
                ++at_;
                break;
            }
            ++at_; // the backslash
            if (at_ == end_)
                return false;
            const char escape = *at_++;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                out += escape;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code))
                    return false;
                if (code >= 0xDC00 && code <= 0xDFFF)
                    return false; // a low surrogate alone
                if (code >= 0xD800 && code <= 0xDBFF) {
                    unsigned low = 0;
                    if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u')
                        return false;
                    at_ += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, code);
                break;
            }
            default:
                return false;
            }
        }
        // Escapes add whole sequences only, so the text is UTF-8 exactly when its raw bytes are.
        return !highBytes || QByteArrayView(out).isValidUtf8();
    }

    // Any JSON value, checked and passed over; nesting is followed without recursion.
    bool skipValue() {
        // A stack of open containers stands in for recursion, so deep nesting grows heap memory
        // rather than the call stack.
        std::vector<char> open; // '{' or '['
        for (;;) {
            skipSpace();
            if (at_ == end_)
                return false;
            const char c = *at_;
            bool opened = false;
            if (c == '{' || c == '[') {
                ++at_;
                skipSpace();
                // An empty container closes at once and is then treated like any finished value.
                if (at_ != end_ && *at_ == (c == '{' ? '}' : ']')) {
                    ++at_;
                } else {
                    open.push_back(c);
                    opened = true;
                }
            } else if (c == '"') {
                QByteArray ignored;
                if (!string(ignored))
                    return false;
            } else if (c == 't') {
                if (!literal("true"))
                    return false;
            } else if (c == 'f') {
                if (!literal("false"))
                    return false;
            } else if (c == 'n') {
                if (!literal("null"))
                    return false;
            } else if (c == '-' || isDigit(c)) {
                if (!number(nullptr))
                    return false;
            } else {
                return false;
            }
            // For a container just opened, the first key and its colon are read here when it is an
            // object, and the loop reads the first value next.
            if (opened) {
                if (open.back() == '{') {
                    QByteArray ignored;
                    if (!string(ignored) || !colon())
                        return false;
                }
                continue; // the first element
            }
            // After a value: a comma and the next, or the ends of containers.
            for (;;) {
                if (open.empty())
                    return true;
                skipSpace();
                if (at_ == end_)
                    return false;
                if (*at_ == ',') {
                    ++at_;
                    // After a comma in an object, a key must come first. A trailing comma, as in
                    // `[1,]`, fails when the outer loop finds `]` where a value must start.
                    if (open.back() == '{') {
                        skipSpace();
                        QByteArray ignored;
                        if (!string(ignored) || !colon())
                            return false;
                    }
                    break;
                }
                if (*at_ != (open.back() == '{' ? '}' : ']'))
                    return false;
                ++at_;
                open.pop_back();
            }
        }
    }

    // begin_ stays fixed for error positions, at_ is the cursor every helper advances, and end_ is
    // one past the last byte, which bounds every read.
    const char* begin_;
    const char* at_;
    const char* end_;
};

} // namespace

// A new reader is made for each call, so no state carries over from one file to the next.
std::variant<StoredValues, QString> readStoreFile(const QByteArray& bytes) {
    return FileReader(bytes).read();
}

} // namespace tallowick::plugins
