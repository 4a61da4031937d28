#include "kv_store/json_kv_store.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <QByteArrayView>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <locale.h>

#include <nlohmann/json.hpp>

#include "common/paths.h"
#include "common/private_files.h"

namespace tallowick::plugins {

namespace {

using Json = nlohmann::json;

std::string utf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

Json encodeDouble(double value) {
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    return value;
}

// Appends text as a JSON string, escaped as nlohmann's dump escapes UTF-8. A
// list of thousands of expenses is one long text: this runs once a save, so it
// scans for the few bytes that need escaping instead of decoding each one.
void appendQuoted(std::string& out, const QByteArray& text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const char* run = text.constData();
    const char* const end = run + text.size();
    for (const char* at = run; at != end; ++at) {
        const auto byte = static_cast<unsigned char>(*at);
        if (byte >= 0x20 && byte != '"' && byte != '\\')
            continue;
        out.append(run, at);
        run = at + 1;
        switch (byte) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xf];
        }
    }
    out.append(run, end);
    out += '"';
}

// The file's text: what nlohmann's dump(2) writes for the object of typed values.
std::string encode(const QHash<QString, JsonKeyValueStore::StoredValue>& values) {
    std::vector<std::pair<QByteArray, const JsonKeyValueStore::StoredValue*>> entries;
    entries.reserve(std::size_t(values.size()));
    std::size_t size = 4;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        entries.emplace_back(it.key().toUtf8(), &it.value());
        size += std::size_t(entries.back().first.size()) + 32;
        if (const QByteArray* text = std::get_if<QByteArray>(&it.value()))
            size += std::size_t(text->size()) * 5 / 4;
    }
    // A sorted map: the file lists the keys in the order of their UTF-8 bytes.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return std::string_view(a.first.constData(), std::size_t(a.first.size())) <
               std::string_view(b.first.constData(), std::size_t(b.first.size()));
    });
    if (entries.empty())
        return "{}\n";
    std::string out;
    out.reserve(size);
    out += "{\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        out += "  ";
        appendQuoted(out, entries[i].first);
        out += ": {\n    ";
        std::visit(
            [&out](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, QByteArray>) {
                    out += "\"string\": ";
                    appendQuoted(out, v);
                } else if constexpr (std::is_same_v<T, qint64>) {
                    out += "\"int\": " + Json(static_cast<std::int64_t>(v)).dump();
                } else if constexpr (std::is_same_v<T, double>) {
                    out += "\"double\": " + encodeDouble(v).dump();
                } else {
                    out += v ? "\"bool\": true" : "\"bool\": false";
                }
            },
            *entries[i].second);
        out += i + 1 < entries.size() ? "\n  },\n" : "\n  }\n";
    }
    out += "}\n";
    return out;
}

// The file's text read in one pass: the same values nlohmann's parser and the
// form's rules give, and damaged where either refuses. A long text (a list of
// thousands of expenses) is copied run by run between its escapes.
class FileReader {
  public:
    using Values = QHash<QString, JsonKeyValueStore::StoredValue>;

    explicit FileReader(const QByteArray& bytes)
        : begin_(bytes.constData()), at_(begin_), end_(begin_ + bytes.size()) {}

    std::variant<Values, QString> read() {
        // A leading byte order mark is skipped, as nlohmann skips it.
        if (end_ - at_ >= 3 && std::memcmp(at_, "\xEF\xBB\xBF", 3) == 0)
            at_ += 3;
        skipSpace();
        if (at_ == end_)
            return syntaxError();
        if (*at_ != '{') {
            if (!skipValue())
                return syntaxError();
            skipSpace();
            return at_ == end_ ? QStringLiteral("not a JSON object") : syntaxError();
        }
        ++at_;
        // A key given twice keeps its last entry, as in nlohmann's object.
        std::map<QByteArray, std::optional<JsonKeyValueStore::StoredValue>> entries;
        skipSpace();
        if (at_ != end_ && *at_ == '}') {
            ++at_;
        } else {
            for (;;) {
                skipSpace();
                QByteArray key;
                if (!string(key) || !colon())
                    return syntaxError();
                std::optional<JsonKeyValueStore::StoredValue> entry;
                if (!typedEntry(entry))
                    return syntaxError();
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
        if (at_ != end_)
            return syntaxError();

        Values values;
        values.reserve(qsizetype(entries.size()));
        int entry = 0;
        for (auto& [key, value] : entries) {
            ++entry;
            // Keys can carry data too (an account id): only the entry's place is named.
            if (!value)
                return QStringLiteral("entry %1 is not of the stored form").arg(entry);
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

    QString syntaxError() const { return QStringLiteral("not valid JSON at byte %1").arg(at_ - begin_ + 1); }

    void skipSpace() {
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
            ++at_;
    }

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
    bool typedEntry(std::optional<JsonKeyValueStore::StoredValue>& decoded) {
        if (at_ == end_)
            return false;
        if (*at_ != '{')
            return skipValue();
        ++at_;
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
        if (type == "string" && value.kind == Kind::Text) {
            decoded = value.text;
        } else if (type == "int" && value.kind == Kind::Integer) {
            decoded = value.integer;
        } else if (type == "int" && value.kind == Kind::Unsigned) {
            if (value.unsignedInteger <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
                decoded = static_cast<qint64>(value.unsignedInteger);
        } else if (type == "double") {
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
        switch (*at_) {
        case '"':
            value.kind = Scalar::Kind::Text;
            return string(value.text);
        case 't':
            value.kind = Scalar::Kind::True;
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
            return number(&value);
        default:
            value.kind = Scalar::Kind::Other;
            return skipValue();
        }
    }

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
        const std::string token(start, at_);
        value->number = strtod_l(token.c_str(), nullptr, c);
        value->kind = Scalar::Kind::Float;
        // nlohmann refuses a number past the range of a double.
        return std::isfinite(value->number);
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    static int hexValue(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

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

    const char* begin_;
    const char* at_;
    const char* end_;
};

// The values of a file's text; an error text when it is not of the file form.
std::variant<QHash<QString, JsonKeyValueStore::StoredValue>, QString> decode(const QByteArray& bytes) {
    return FileReader(bytes).read();
}

QDateTime nowOf(const Clock& clock) {
    const auto now = clock ? clock() : std::chrono::system_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

QString writeFile(const QString& path, const std::string& text) {
    return writeAtomically(path, QByteArrayView(text.data(), qsizetype(text.size())));
}

} // namespace

// Suspends a set's coroutine until a write holding its change has finished.
class JsonKeyValueStore::Persisted {
  public:
    Persisted(JsonKeyValueStore* store, std::uint64_t change) : store_(store), change_(change) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
        store_->waiters_.push_back({change_, this, handle});
    }
    void await_resume() const {
        if (!error_.isEmpty())
            throw KeyValueStoreError(utf8(error_));
    }

    void setError(const QString& error) { error_ = error; }

  private:
    JsonKeyValueStore* store_;
    std::uint64_t change_;
    QString error_;
};

JsonKeyValueStore::JsonKeyValueStore(const QString& folder, Clock clock)
    : folder_(QDir::cleanPath(folder)), path_(QDir(folder_).filePath(QStringLiteral("settings.json"))),
      lock_(path_ + QStringLiteral(".lock")) {
    if (const QString error = makePrivateFolder(folder_); !error.isEmpty())
        throw KeyValueStoreError(utf8(error));

    // Each store rewrites the whole file from its own memory: a second one on
    // the same file would undo the first one's changes.
    lock_.setStaleLockTime(0); // only a lock of a process that is gone is taken over
    if (!lock_.tryLock(0)) {
        if (lock_.error() == QLockFile::LockFailedError)
            throw KeyValueStoreError(utf8(
                QStringLiteral("the settings file %1 is in use by another running Tallowick").arg(path_)));
        throw KeyValueStoreError(
            utf8(lock_.error() == QLockFile::PermissionError
                     ? QStringLiteral("could not lock the settings file %1: its folder cannot be written to")
                           .arg(path_)
                     : QStringLiteral("could not lock the settings file %1").arg(path_)));
    }
    // Nobody else writes here now: what an interrupted write left is ours to remove.
    removeLeftovers(path_, lock_.fileName());

    StoredFile file = readStoredFile(path_, kMaxFileSize);
    QString problem;
    switch (file.state) {
    case StoredFile::State::Missing:
        return;
    case StoredFile::State::Unreadable:
        throw KeyValueStoreError(utf8(QStringLiteral("could not read %1: %2").arg(path_, file.problem)));
    case StoredFile::State::Damaged:
        problem = file.problem;
        break;
    case StoredFile::State::Read: {
        auto decoded = decode(file.bytes);
        if (auto* values = std::get_if<Values>(&decoded)) {
            values_ = std::move(*values);
            return;
        }
        problem = std::get<QString>(decoded);
        break;
    }
    }

    // Never overwrite what could not be read: keep it under a name of its own.
    const QString aside = keepAside(path_, nowOf(clock));
    if (aside.isEmpty())
        throw KeyValueStoreError(
            utf8(QStringLiteral("the settings file %1 is damaged (%2) and could not be moved aside")
                     .arg(path_, problem)));
    keptAside_ = aside;
    const QString message =
        QStringLiteral("Tallowick: the settings file %1 could not be read (%2); it was kept as "
                       "%3 and the settings start empty.\n")
            .arg(path_, problem, aside);
    std::fputs(message.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

std::shared_ptr<JsonKeyValueStore> JsonKeyValueStore::openDefault() {
    return std::make_shared<JsonKeyValueStore>(configDir());
}

JsonKeyValueStore::~JsonKeyValueStore() {
    closing_ = true;
    writer_.waitForDone();
    collectWrite();
    // A resumed task may set again; keep writing until nobody waits and
    // everything is on disk (or the last write failed).
    while (savedChange_ < lastChange_ || !waiters_.empty()) {
        const std::uint64_t change = lastChange_;
        QString error;
        if (savedChange_ < change)
            error = writeFile(path_, encode(values_));
        writtenChange_ = change;
        finishWrite({change, error});
        if (!error.isEmpty() && waiters_.empty())
            break;
    }
}

template <typename T> std::optional<T> JsonKeyValueStore::get(const QString& key) const {
    const auto it = values_.constFind(key);
    if (it == values_.cend())
        return std::nullopt;
    if (const T* value = std::get_if<T>(&it.value()))
        return *value;
    return std::nullopt;
}

std::optional<QString> JsonKeyValueStore::getString(const QString& key) const {
    if (const std::optional<QByteArray> text = get<QByteArray>(key))
        return QString::fromUtf8(*text);
    return std::nullopt;
}
std::optional<QByteArray> JsonKeyValueStore::getUtf8(const QString& key) const {
    return get<QByteArray>(key);
}
std::optional<qint64> JsonKeyValueStore::getInt(const QString& key) const {
    return get<qint64>(key);
}
std::optional<double> JsonKeyValueStore::getDouble(const QString& key) const {
    return get<double>(key);
}
std::optional<bool> JsonKeyValueStore::getBool(const QString& key) const {
    return get<bool>(key);
}
bool JsonKeyValueStore::contains(const QString& key) const {
    return values_.contains(key);
}

QCoro::Task<void> JsonKeyValueStore::setString(QString key, QString value) {
    values_.insert(std::move(key), StoredValue(value.toUtf8()));
    co_await persisted(changed());
}

QCoro::Task<void> JsonKeyValueStore::setUtf8(QString key, QByteArray value) {
    // The file must stay JSON: what is not UTF-8 is stored as QString reads it.
    if (!QByteArrayView(value).isValidUtf8())
        value = QString::fromUtf8(value).toUtf8();
    values_.insert(std::move(key), StoredValue(std::move(value)));
    co_await persisted(changed());
}

QCoro::Task<void> JsonKeyValueStore::setInt(QString key, qint64 value) {
    values_.insert(std::move(key), StoredValue(value));
    co_await persisted(changed());
}

QCoro::Task<void> JsonKeyValueStore::setDouble(QString key, double value) {
    values_.insert(std::move(key), StoredValue(value));
    co_await persisted(changed());
}

QCoro::Task<void> JsonKeyValueStore::setBool(QString key, bool value) {
    values_.insert(std::move(key), StoredValue(value));
    co_await persisted(changed());
}

QCoro::Task<void> JsonKeyValueStore::remove(QString key) {
    values_.remove(key);
    co_await persisted(changed());
}

std::uint64_t JsonKeyValueStore::changed() {
    ++lastChange_;
    // One queued write per burst: every change made before it runs joins it.
    if (!writing_ && !writeQueued_ && !closing_) {
        writeQueued_ = true;
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                writeQueued_ = false;
                startWrite();
            },
            Qt::QueuedConnection);
    }
    return lastChange_;
}

JsonKeyValueStore::Persisted JsonKeyValueStore::persisted(std::uint64_t change) {
    return {this, change};
}

void JsonKeyValueStore::startWrite() {
    if (writing_ || closing_ || writtenChange_ == lastChange_)
        return;
    writing_ = true;
    writtenChange_ = lastChange_;
    // A shared copy: the next change copies the table, the writer reads this one.
    writer_.start([this, snapshot = values_, change = lastChange_] {
        QString error = writeFile(path_, encode(snapshot));
        {
            QMutexLocker lock(&resultMutex_);
            result_ = WriteResult{change, std::move(error)};
        }
        QMetaObject::invokeMethod(
            &context_, [this] { collectWrite(); }, Qt::QueuedConnection);
    });
}

void JsonKeyValueStore::collectWrite() {
    std::optional<WriteResult> result;
    {
        QMutexLocker lock(&resultMutex_);
        result.swap(result_);
    }
    if (!result)
        return;
    writing_ = false;
    finishWrite(*result);
}

void JsonKeyValueStore::finishWrite(const WriteResult& result) {
    if (result.error.isEmpty())
        savedChange_ = std::max(savedChange_, result.change);
    // Changes made while this write ran go out at once in the next one.
    startWrite();

    std::vector<Waiter> done;
    while (!waiters_.empty() && waiters_.front().change <= result.change) {
        done.push_back(waiters_.front());
        waiters_.pop_front();
    }
    // Resuming runs the callers' code, which may set again.
    for (const Waiter& waiter : done) {
        waiter.awaiter->setError(result.error);
        waiter.handle.resume();
    }
}

} // namespace tallowick::plugins
