/*
 * Tests JsonKeyValueStore, which keeps typed values (text, int, double, bool) in settings.json in
 * one folder. A set or remove changes memory at once, so the next get sees it, and returns a task
 * that completes when a later write reaches the disk; calls made before that write starts go out
 * together. The tests cover reopen round trips, the file text against nlohmann, damaged or odd
 * files moved aside, failed writes undone, the lock against a second store, cleanup at open,
 * folder modes and killed writers. set, typedValue and same let cases treat the four types as one
 * Value.
 */
#include "kv_store/json_kv_store.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kv_test_fixture.h"
#include "kv_writer_child.h"
#include "store_file_reference.h"

namespace {

using tallowick::plugins::JsonKeyValueStore;
using tallowick::plugins::KeyValueStoreError;
using Value = JsonKeyValueStore::Value;
using kvtest::finish;
using kvtest::Outcome;
using kvtest::readFile;
using kvtest::runUntil;
using kvtest::writeFile;
using storetest::valuesByNlohmann;
using ::testing::HasSubstr;

// Each test gets its own temporary folder, created with the fixture and deleted with everything in
// it when the fixture ends.
class KvStoreTest : public kvtest::KvTest {
  protected:
    QString dir() const { return dir_.path(); }
    QString settingsPath() const { return dir_.filePath(QStringLiteral("settings.json")); }
    // Names in the folder other than . and ..; hidden names are not listed. Used to find temporary
    // files a write left behind.
    QStringList entries() const { return QDir(dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

    QTemporaryDir dir_;
};

// Calls the setter matching the alternative the Value holds; every branch returns the same task
// type, so the lambda has one return type. The final else serves the remaining alternative, bool
// in these cases.
QCoro::Task<void> set(JsonKeyValueStore& store, const QString& key, const Value& value) {
    return std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                return store.setString(key, v);
            else if constexpr (std::is_same_v<T, qint64>)
                return store.setInt(key, v);
            else if constexpr (std::is_same_v<T, double>)
                return store.setDouble(key, v);
            else
                return store.setBool(key, v);
        },
        value);
}

// The value under key, whatever its type; none when absent. Also checks that
// the three other typed gets read none.
std::optional<Value> typedValue(const JsonKeyValueStore& store, const QString& key) {
    // All four gets are collected rather than stopping at the first hit, so a key read by two
    // getters can be counted.
    std::vector<Value> found;
    if (auto v = store.getString(key))
        found.emplace_back(*v);
    if (auto v = store.getInt(key))
        found.emplace_back(*v);
    if (auto v = store.getDouble(key))
        found.emplace_back(*v);
    if (auto v = store.getBool(key))
        found.emplace_back(*v);
    EXPECT_LE(found.size(), 1u) << "a value reads as more than one type";
    // contains must agree with the gets: true exactly when one of them found the key.
    EXPECT_EQ(store.contains(key), !found.empty());
    if (found.empty())
        return std::nullopt;
    return found.front();
}

// Doubles compare by their bits, so -0.0 differs from 0.0 and NaN equals NaN.
bool same(const Value& a, const Value& b) {
    // A different alternative is never the same, so qint64(0) and 0.0 differ even though they are
    // equal as numbers.
    if (a.index() != b.index())
        return false;
    // Bit equality: a NaN matches only a NaN with the same bit pattern, and 0.0 fails against -0.0
    // because the sign bit differs.
    if (const double* x = std::get_if<double>(&a))
        return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(std::get<double>(b));
    return a == b;
}

struct ValueCase {
    const char* name;
    Value value;
};

TEST_F(KvStoreTest, ValuesKeepTheirTypesAcrossAReopen) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly (it would read back as
    // 2^53), so the int must stay an integer all the way through the file. NaN and the infinities
    // have no JSON number form, so the file needs some other form for them.
    const std::vector<ValueCase> cases = {
        {"empty text", QString()},
        {"text", QStringLiteral("Zoë € 😀 \"quoted\"\n\\ tab\t")},
        {"text that looks like a number", QStringLiteral("12")},
        {"zero", qint64(0)},
        {"negative int", qint64(-1)},
        {"largest int", std::numeric_limits<qint64>::max()},
        {"smallest int", std::numeric_limits<qint64>::min()},
        {"int beyond double precision", qint64(9007199254740993)},
        {"whole double", 12.0},
        {"negative zero", -0.0},
        {"zero double", 0.0},
        {"tenth", 0.1},
        {"subnormal", 4.9e-324},
        {"lowest double", std::numeric_limits<double>::lowest()},
        {"not a number", std::numeric_limits<double>::quiet_NaN()},
        {"infinity", std::numeric_limits<double>::infinity()},
        {"minus infinity", -std::numeric_limits<double>::infinity()},
        {"true", true},
        {"false", false},
    };
    {
        JsonKeyValueStore store(dir());
        for (const auto& c : cases) {
            const QString key = QString::fromUtf8(c.name);
            auto task = set(store, key, c.value);
            // Read before the task is finished: the setter itself has to put the value in memory,
            // not the write.
            const auto now = typedValue(store, key);
            ASSERT_TRUE(now && same(*now, c.value)) << c.name << ": not seen by the next get";
            EXPECT_FALSE(finish(std::move(task)).error) << c.name;
        }
        // A key changing type, and removals of a stored and of an absent key.
        EXPECT_FALSE(finish(store.setInt(QStringLiteral("retyped"), 7)).error);
        EXPECT_FALSE(finish(store.setString(QStringLiteral("retyped"), QStringLiteral("seven"))).error);
        EXPECT_FALSE(finish(store.setBool(QStringLiteral("removed"), true)).error);
        EXPECT_FALSE(finish(store.remove(QStringLiteral("removed"))).error);
        EXPECT_FALSE(store.contains(QStringLiteral("removed")));
        EXPECT_FALSE(finish(store.remove(QStringLiteral("never stored"))).error);
    }
    // The first store is closed here, so the reopened one knows only what the file holds: every
    // case, NaN and -0.0 included, passes through the on-disk form.
    JsonKeyValueStore reopened(dir());
    for (const auto& c : cases) {
        const auto value = typedValue(reopened, QString::fromUtf8(c.name));
        EXPECT_TRUE(value && same(*value, c.value)) << c.name;
    }
    EXPECT_EQ(reopened.getString(QStringLiteral("retyped")), QStringLiteral("seven"));
    // typedValue also checks contains, so the removed key must be gone from the file, not merely
    // unreadable by one getter.
    EXPECT_FALSE(typedValue(reopened, QStringLiteral("removed")));
    EXPECT_FALSE(typedValue(reopened, QStringLiteral("never stored")));
}

// A text set or read as UTF-8 is the same text as through QString, before and
// after a reopen; bytes that are not UTF-8 are stored as QString reads them.
TEST_F(KvStoreTest, TextsAsUtf8AreTheSameTextsAsThroughQString) {
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // QString::fromUtf8 replaces invalid sequences with U+FFFD, so for the last three cases the
    // expected text and its toUtf8 differ from the bytes given; the inner zero byte is kept, since
    // that QByteArray has an explicit length of 3.
    const Case cases[] = {
        {"empty", QByteArray()},
        {"ascii list", QByteArray(R"([{"id":"e1","name":"Rent"}])")},
        {"accents, emoji, quotes, controls",
         QByteArray("Zo\xc3\xab \xe2\x82\xac \xf0\x9f\x98\x80 \"q\"\n\\\t")},
        {"an inner zero byte", QByteArray("a\0b", 3)},
        {"a cut sequence", QByteArray("caf\xc3")},
        {"a stray continuation byte", QByteArray("\x80x")},
        {"an encoded surrogate", QByteArray("\xed\xa0\x80")},
    };
    {
        JsonKeyValueStore store(dir());
        for (const Case& c : cases) {
            const QString key = QString::fromUtf8(c.name);
            const QString text = QString::fromUtf8(c.bytes);
            EXPECT_FALSE(finish(store.setUtf8(key, c.bytes)).error) << c.name;
            EXPECT_EQ(store.getString(key), text) << c.name;
            // getUtf8 returns the text re-encoded from QString, not the bytes passed to setUtf8.
            EXPECT_EQ(store.getUtf8(key), text.toUtf8()) << c.name;
        }
        EXPECT_FALSE(finish(store.setString(QStringLiteral("through QString"), QStringLiteral("Zoë"))).error);
        EXPECT_EQ(store.getUtf8(QStringLiteral("through QString")), QByteArray("Zo\xc3\xab"));
        EXPECT_FALSE(finish(store.setInt(QStringLiteral("a number"), 3)).error);
        EXPECT_EQ(store.getUtf8(QStringLiteral("a number")), std::nullopt) << "an int is no text";
    }
    JsonKeyValueStore reopened(dir());
    // An empty keptAside means the reopened file parsed, so the zero byte and other controls were
    // written as valid JSON escapes.
    EXPECT_TRUE(reopened.keptAside().isEmpty()) << "the file stayed JSON";
    for (const Case& c : cases) {
        const QString key = QString::fromUtf8(c.name);
        EXPECT_EQ(reopened.getString(key), QString::fromUtf8(c.bytes)) << c.name;
        EXPECT_EQ(reopened.getUtf8(key), QString::fromUtf8(c.bytes).toUtf8()) << c.name;
    }
    EXPECT_EQ(reopened.getString(QStringLiteral("through QString")), QStringLiteral("Zoë"));
}

// Writes each byte string as the file and opens a store on it: the store must keep the file aside
// exactly when the reference valuesByNlohmann rejects it, and otherwise read the same typed value
// for every key the reference found. BOMs, duplicate keys, number limits, escapes, invalid UTF-8
// and NUL bytes must all come out as the reference decides.
TEST_F(KvStoreTest, FileIsReadAsNlohmannAndTheFormReadIt) {
    const QByteArray files[] = {
        R"({"a": {"string": "x"}, "b": {"int": -3}, "c": {"double": 2.5}, "d": {"bool": true}})",
        "\xEF\xBB\xBF{\"a\": {\"int\": 1}}",
        "\xEF\xBB{\"a\": {\"int\": 1}}",
        " \t\r\n{ \"a\" : { \"bool\" : false } } \n",
        "{}",
        "",
        "   ",
        "[]",
        "\"text\"",
        "true",
        R"({"a": {"int": 1}} x)",
        R"({"a": {"int": 1},})",
        R"({"a": {"int": 1}, "a": {"string": "later"}})",
        R"({"a": 5, "a": {"int": 2}})",
        R"({"a": {"int": 2}, "a": [1, {"b": null}]})",
        R"({"a": {"int": 1, "int": 7}})",
        R"({"a": {"int": 1, "string": "x"}})",
        R"({"a": {}})",
        R"({"a": {"int": null}})",
        R"({"a": {"list": [1, 2, [3, {"deep": [true, false, null]}]]}})",
        R"({"a": {"int": [1, 2}})",
        R"({"a": {"int": 01}})",
        R"({"a": {"int": -0}, "b": {"double": -0}, "c": {"double": -0.0}})",
        R"({"a": {"int": 9223372036854775807}, "b": {"int": -9223372036854775808}})",
        R"({"a": {"int": 9223372036854775808}})",
        R"({"a": {"double": 18446744073709551615}, "b": {"double": 18446744073709551616}})",
        R"({"a": {"double": -9223372036854775809}})",
        R"({"a": {"int": 1e2}})",
        R"({"a": {"int": 1.0}})",
        R"({"a": {"double": 1E+2}, "b": {"double": 1e400}, "c": {"double": -1e400}})",
        R"({"a": {"double": 4.9e-324}, "b": {"double": 1e-400}, "c": {"double": 0.1}})",
        R"({"a": [1e400], "a": {"int": 1}})",
        R"({"a": {"double": 1.}})",
        R"({"a": {"double": .5}})",
        R"({"a": {"double": +1}})",
        R"({"a": {"double": -}})",
        R"({"a": {"double": 1e}})",
        R"({"a": {"double": "NaN"}, "b": {"double": "Infinity"}, "c": {"double": "-Infinity"}})",
        R"({"a": {"double": "nan"}})",
        R"({"a": {"string": "\u00e9\ud83d\ude00 \"\\\/\b\f\n\r\t \u0000"}})",
        R"({"a": {"string": "\ud83d"}})",
        R"({"a": {"string": "\ude00"}})",
        R"({"a": {"string": "\ud83d\u0041"}})",
        R"({"a": {"string": "\u00G0"}})",
        R"({"a": {"string": "\x"}})",
        "{\"a\": {\"string\": \"tab\tinside\"}}",
        "{\"a\": {\"string\": \"Zo\xC3\xAB \xF0\x9F\x98\x80\"}}",
        "{\"a\": {\"string\": \"cut \xC3\"}}",
        "{\"a\": {\"string\": \"overlong \xC0\x80\"}}",
        "{\"a\": {\"string\": \"surrogate \xED\xA0\x80\"}}",
        "{\"a\": {\"string\": \"past U+10FFFF \xF4\x90\x80\x80\"}}",
        "{\"k\xC3\xAB\": {\"bool\": true}}",
        "{\"bad key \xFF\": {\"bool\": true}}",
        R"({"a": {"bool": tru}})",
        R"({"a": {"bool": True}})",
        R"({"a" {"bool": true}})",
        R"({"a": {"bool": true})",
        R"({"a": {"string": "unterminated})",
        // nlohmann ends the text at a NUL byte: what follows a whole object is not read.
        QByteArrayLiteral("{\"a\": {\"int\": 1}}\0 junk"),
        QByteArrayLiteral("{\"a\": {\"int\": 1}} \n\0"),
        QByteArrayLiteral("{\"a\": {\"int\": 1}\0}"),
        QByteArrayLiteral("\0{\"a\": {\"int\": 1}}"),
        QByteArrayLiteral("{\"a\": {\"string\": \"x\0y\"}}"),
    };
    for (const QByteArray& file : files) {
        const std::string shown = file.toStdString();
        writeFile(settingsPath(), file);
        const auto expected = valuesByNlohmann(file);
        {
            JsonKeyValueStore store(dir());
            // keptAside is empty only when the file was accepted; the expected side is the
            // reference's verdict.
            EXPECT_EQ(store.keptAside().isEmpty(), expected.has_value()) << shown;
            if (expected) {
                for (const auto& [key, value] : *expected) {
                    const auto read = typedValue(store, key);
                    EXPECT_TRUE(read && same(*read, value)) << shown << " key " << key.toStdString();
                }
            }
        }
        // The store is closed by now; removing every entry, its lock and any copy kept aside
        // included, leaves the next case with only its own file.
        for (const QString& name : entries())
            QFile::remove(dir_.filePath(name));
    }
}

// The file is JSON with keys in sorted order, two-space indent and a trailing newline; each value
// is an object whose one member names its type. Doubles keep a fraction, as 12.0 and -0.0, so they
// read back as doubles and the sign of zero survives.
TEST_F(KvStoreTest, FileHoldsEachValueWithItsType) {
    {
        JsonKeyValueStore store(dir());
        // Tasks a to d are held but never awaited; the expected text shows their values still
        // reached the file.
        auto a = store.setString(QStringLiteral("currency"), QStringLiteral("EUR"));
        auto b = store.setInt(QStringLiteral("theme"), 2);
        auto c = store.setDouble(QStringLiteral("savings_balance"), 12.0);
        auto d = store.setBool(QStringLiteral("notif_enabled"), true);
        EXPECT_FALSE(finish(store.setDouble(QStringLiteral("ratio"), -0.0)).error);
    }
    EXPECT_EQ(readFile(settingsPath()), QByteArray(R"({
  "currency": {
    "string": "EUR"
  },
  "notif_enabled": {
    "bool": true
  },
  "ratio": {
    "double": -0.0
  },
  "savings_balance": {
    "double": 12.0
  },
  "theme": {
    "int": 2
  }
}
)"));
}

// The writer escapes texts itself: every byte a JSON printer would escape, and
// only those, whatever text and keys hold.
TEST_F(KvStoreTest, FileTextIsWhatAJsonPrinterWrites) {
    // All 32 control characters U+0000 to U+001F; U+007F is added after them, which JSON does not
    // require escaping, so it must appear raw.
    QString controls;
    for (char16_t c = 0; c < 0x20; ++c)
        controls += QChar(c);
    // Keys hold quotes, tabs, newlines, non-ASCII and the empty string; values include
    // JSON-looking text that must stay one escaped string.
    const std::vector<std::pair<QString, Value>> entries = {
        {QStringLiteral("controls"), controls + QStringLiteral("\x7f end")},
        {QStringLiteral("quotes \"and\" \\ slashes /"), QStringLiteral("\"\\/\\\"")},
        {QStringLiteral("Zoë"), QStringLiteral("€ 😀 日本 \u00a0 \u2028")},
        {QStringLiteral("db_expenses"), QStringLiteral(R"([{"name":"Rent \"flat\"","amount":950.5}])")},
        {QStringLiteral(""), QString()},
        {QStringLiteral("a\tkey\n"), qint64(-12)},
        {QStringLiteral("Z"), 0.1},
        {QStringLiteral("z"), std::numeric_limits<double>::infinity()},
        {QStringLiteral("é"), false},
    };
    // nlohmann's object keeps keys in byte order, so "Z" precedes "z" and the UTF-8 "é" comes
    // last; the store must sort the same way.
    nlohmann::json expected = nlohmann::json::object();
    {
        JsonKeyValueStore store(dir());
        for (const auto& [key, value] : entries) {
            EXPECT_FALSE(finish(set(store, key, value)).error);
            nlohmann::json typed = nlohmann::json::object();
            // An infinite double is expected as the text "Infinity", since nlohmann prints
            // non-finite numbers as null.
            std::visit(
                [&typed](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, QString>)
                        typed["string"] = v.toStdString();
                    else if constexpr (std::is_same_v<T, qint64>)
                        typed["int"] = static_cast<std::int64_t>(v);
                    else if constexpr (std::is_same_v<T, double>)
                        typed["double"] = std::isinf(v) ? nlohmann::json("Infinity") : nlohmann::json(v);
                    else
                        typed["bool"] = v;
                },
                value);
            expected[key.toStdString()] = typed;
        }
    }
    // dump(2) escapes only quote, backslash and control characters and leaves "/", U+007F and
    // non-ASCII as raw UTF-8; the store's own escaping must produce exactly those bytes, plus one
    // newline.
    EXPECT_EQ(readFile(settingsPath()).toStdString(), expected.dump(2) + '\n');
    // The reopen checks that the printed forms, Infinity and 0.1 included, read back bit for bit.
    JsonKeyValueStore reopened(dir());
    for (const auto& [key, value] : entries) {
        const auto read = typedValue(reopened, key);
        EXPECT_TRUE(read && same(*read, value)) << key.toStdString();
    }
}

// Removing the only key leaves a file holding an empty object, not a deleted or empty file.
TEST_F(KvStoreTest, EmptyStoreWritesAnEmptyObject) {
    {
        JsonKeyValueStore store(dir());
        EXPECT_FALSE(finish(store.setBool(QStringLiteral("gone"), true)).error);
        EXPECT_FALSE(finish(store.remove(QStringLiteral("gone"))).error);
    }
    EXPECT_EQ(readFile(settingsPath()), QByteArray("{}\n"));
}

// 1000 calls are made before the event loop runs. Odd i sets counter to i, so the last is 999;
// even i sets "key (i/2)%100" to i, so key k is written by i = 2k, 2k+200, ..., 2k+800 and ends at
// 800 + 2k. The 100 keys plus counter give 101 entries.
TEST_F(KvStoreTest, BurstOfSetsGoesOutInOneWrite) {
    JsonKeyValueStore store(dir());
    std::vector<Outcome> outcomes(1000);
    std::vector<QCoro::Task<void>> watchers;
    for (int i = 0; i < 1000; ++i) {
        auto task = i % 2 ? store.setInt(QStringLiteral("counter"), i)
                          : store.setString(QStringLiteral("key %1").arg(i / 2 % 100), QString::number(i));
        watchers.push_back(kvtest::observe(std::move(task), &outcomes[static_cast<std::size_t>(i)]));
    }
    // Waiting for the first outcome alone is enough: the checks below run no further events.
    ASSERT_TRUE(runUntil([&] { return outcomes.front().finished; }));
    // The write that completed the first set held every later one too.
    for (const auto& outcome : outcomes) {
        ASSERT_TRUE(outcome.finished);
        ASSERT_FALSE(outcome.error) << *outcome.error;
    }

    const auto file = nlohmann::json::parse(readFile(settingsPath()).toStdString());
    ASSERT_EQ(file.size(), 101u);
    EXPECT_EQ(file["counter"]["int"], 999);
    for (int k = 0; k < 100; ++k)
        EXPECT_EQ(file[QStringLiteral("key %1").arg(k).toStdString()]["string"], std::to_string(800 + 2 * k));
    // Only the file and its lock may remain: the write's temporary file must not outlive it.
    EXPECT_EQ(entries(), QStringList({QStringLiteral("settings.json"), QStringLiteral("settings.json.lock")}))
        << "a temporary file was left behind";
}

// Pending writes are flushed when the store is destroyed, and their tasks complete during the
// destructor, as the checks right after it show without running the event loop.
TEST_F(KvStoreTest, ClosingWritesWhatIsPending) {
    Outcome outcome;
    // Declared outside the store's scope, so the observer outlives the store and can record the
    // outcome set during its destruction.
    QCoro::Task<void> watcher;
    {
        JsonKeyValueStore store(dir());
        EXPECT_FALSE(finish(store.setInt(QStringLiteral("kept"), 1)).error);
        // This set's task is dropped at once; its value must still reach the file, as the reopen
        // at the end checks.
        store.setInt(QStringLiteral("kept"), 2);
        watcher = kvtest::observe(store.setString(QStringLiteral("late"), QStringLiteral("x")), &outcome);
        // Closed before the event loop ran the write.
    }
    EXPECT_TRUE(outcome.finished);
    EXPECT_FALSE(outcome.error);
    JsonKeyValueStore reopened(dir());
    EXPECT_EQ(reopened.getInt(QStringLiteral("kept")), 2);
    EXPECT_EQ(reopened.getString(QStringLiteral("late")), QStringLiteral("x"));
}

// openDefault places the file at $TALLOWICK_HOME/config/settings.json. The variable is restored
// afterwards, and unset again when qgetenv returned a null array because it had not been set.
TEST_F(KvStoreTest, DefaultFolderFollowsTheHomeVariable) {
    const QByteArray previous = qgetenv("TALLOWICK_HOME");
    qputenv("TALLOWICK_HOME", QFile::encodeName(dir()));
    {
        auto store = JsonKeyValueStore::openDefault();
        EXPECT_EQ(store->filePath(), dir() + QStringLiteral("/config/settings.json"));
        EXPECT_FALSE(finish(store->setBool(QStringLiteral("b"), true)).error);
    }
    if (previous.isNull())
        qunsetenv("TALLOWICK_HOME");
    else
        qputenv("TALLOWICK_HOME", previous);
    // config did not exist in the fresh folder, so the store created it before writing.
    EXPECT_TRUE(QFile::exists(dir() + QStringLiteral("/config/settings.json")));
}

struct DamagedCase {
    const char* name;
    QByteArray bytes;
};

// Each case breaks the whole file or one typed entry: wrong top level, missing, unknown or double
// type, an int that is fractional or beyond 64 bits, a bool or double of the wrong kind, invalid
// UTF-8. Any of them makes the store move the file aside and start empty.
TEST_F(KvStoreTest, DamagedFileIsKeptAsideAndTheStoreStartsEmpty) {
    const std::vector<DamagedCase> cases = {
        {"empty file", ""},
        {"cut short", R"({"theme": {"int": 2}, "currency": {"str)"},
        {"not an object", R"([{"theme": {"int": 2}}])"},
        {"value without type", R"({"theme": 2})"},
        {"unknown type", R"({"theme": {"integer": 2}})"},
        {"two types", R"({"theme": {"int": 2, "string": "2"}})"},
        {"int holding a fraction", R"({"theme": {"int": 2.5}})"},
        {"int beyond 64 bits", R"({"theme": {"int": 9223372036854775808}})"},
        {"bool holding a number", R"({"b": {"bool": 1}})"},
        {"double holding other text", R"({"d": {"double": "12"}})"},
        {"bad UTF-8", "{\"s\": {\"string\": \"\xC3\x28\"}}"},
    };
    // 2026-03-01 14:05:09 UTC
    const auto fixed = std::chrono::system_clock::time_point(std::chrono::seconds(1772373909));
    // The injected clock fixes the suffix, so the name of the aside copy is known in advance:
    // settings.json.damaged- plus the fixed time as a UTC stamp.
    const QString aside = settingsPath() + QStringLiteral(".damaged-20260301T140509Z");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is emptied each case; an aside copy left by the previous case would push this
        // one to a -2 name.
        QDir(dir()).removeRecursively();
        QDir().mkpath(dir());
        ASSERT_TRUE(writeFile(settingsPath(), c.bytes));

        ::testing::internal::CaptureStderr();
        {
            // The second constructor argument is the clock used to stamp the aside name.
            JsonKeyValueStore store(dir(), [fixed] { return fixed; });
            EXPECT_FALSE(store.contains(QStringLiteral("theme")));
            // The damaged file was moved, not copied: the path is free until the set below writes
            // a new file.
            EXPECT_FALSE(QFile::exists(settingsPath()));
            EXPECT_FALSE(finish(store.setString(QStringLiteral("currency"), QStringLiteral("EUR"))).error);
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_THAT(said, HasSubstr(aside.toStdString()));
        // One line on stderr, naming the aside path.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

        EXPECT_EQ(readFile(aside), c.bytes) << "not kept byte for byte";
        ::testing::internal::CaptureStderr();
        JsonKeyValueStore reopened(dir());
        // Silence on reopen shows the file written after the move was accepted.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(reopened.getString(QStringLiteral("currency")), QStringLiteral("EUR"));
    }
}

// Three damaged files under one fixed time: the first takes the plain name and later ones get -2
// and -3, so no earlier copy is overwritten.
TEST_F(KvStoreTest, DamagedFileNeverReplacesOneKeptBefore) {
    const auto fixed = std::chrono::system_clock::time_point(std::chrono::seconds(1772373909));
    const QString aside = settingsPath() + QStringLiteral(".damaged-20260301T140509Z");
    for (const QByteArray& bytes : {QByteArray("first{"), QByteArray("second{"), QByteArray("third{")}) {
        ASSERT_TRUE(writeFile(settingsPath(), bytes));
        ::testing::internal::CaptureStderr();
        JsonKeyValueStore store(dir(), [fixed] { return fixed; });
        ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(readFile(aside), "first{");
    EXPECT_EQ(readFile(aside + QStringLiteral("-2")), "second{");
    EXPECT_EQ(readFile(aside + QStringLiteral("-3")), "third{");
}

// Every path below root, hidden ones and subfolders included, sorted so two snapshots compare with
// ==.
QStringList tree(const QString& root) {
    QStringList paths;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    paths.sort();
    return paths;
}

struct UnusableCase {
    const char* name;
    std::function<void(const QString& folder)> prepare;
};

// A settings path that is a folder, or a store folder that is a file, is not a damaged file: the
// constructor throws KeyValueStoreError and leaves the tree exactly as it was, moving nothing
// aside.
TEST_F(KvStoreTest, OpeningFailsWhenTheFileCannotBeRead) {
    const std::vector<UnusableCase> cases = {
        {"file path is a folder",
         [](const QString& folder) { QDir(folder).mkpath(QStringLiteral("settings.json/inside")); }},
        {"folder path is a file",
         [](const QString& folder) {
             QDir(folder).removeRecursively();
             // A regular file now stands where the store folder was.
             kvtest::writeFile(folder, "not a folder");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("store"));
        QDir().mkpath(folder);
        c.prepare(folder);
        const QStringList before = tree(parent.path());
        EXPECT_THROW(JsonKeyValueStore store(folder), KeyValueStoreError);
        EXPECT_EQ(tree(parent.path()), before) << "something was moved or removed";
    }
}

struct FaultCase {
    const char* name;
    std::function<void(const QString& folder)> breakIt;
    std::function<void(const QString& folder)> repair;
};

// A fault made after the first write: the two calls go out in one write, both fail, and both
// changes are undone in memory. After repair the next write must carry only its own key, so the
// reopened file has b, still has before, and lacks a.
TEST_F(KvStoreTest, FailedWriteFailsThePendingTasks) {
    const std::vector<FaultCase> cases = {
        {"file path became a folder",
         [](const QString& folder) {
             QFile::remove(folder + QStringLiteral("/settings.json"));
             QDir(folder).mkpath(QStringLiteral("settings.json/inside"));
         },
         [](const QString& folder) { QDir(folder + QStringLiteral("/settings.json")).removeRecursively(); }},
        {"folder removed", [](const QString& folder) { QDir(folder).removeRecursively(); },
         [](const QString& folder) { QDir().mkpath(folder); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir parent;
        const QString folder = parent.filePath(QStringLiteral("store"));
        // Held in a unique_ptr so reset can close it, releasing the file before the reopen below.
        auto store = std::make_unique<JsonKeyValueStore>(folder);
        // A first successful write, so before exists on disk when the fault is made.
        EXPECT_FALSE(finish(store->setInt(QStringLiteral("before"), 1)).error);

        c.breakIt(folder);
        Outcome first;
        Outcome second;
        auto w1 = kvtest::observe(store->setString(QStringLiteral("a"), QStringLiteral("1")), &first);
        auto w2 = kvtest::observe(store->remove(QStringLiteral("before")), &second);
        ASSERT_TRUE(runUntil([&] { return first.finished && second.finished; }));
        ASSERT_TRUE(first.error && second.error);
        EXPECT_THAT(*first.error, HasSubstr("settings.json"));
        // Both calls failed: the store is as it was before them.
        EXPECT_FALSE(store->contains(QStringLiteral("a"))) << "a refused value stayed in memory";
        EXPECT_EQ(store->getInt(QStringLiteral("before")), 1) << "a refused removal stayed in memory";

        // Once the fault is gone the next write carries only its own change.
        c.repair(folder);
        EXPECT_FALSE(finish(store->setString(QStringLiteral("b"), QStringLiteral("2"))).error);
        store.reset();
        JsonKeyValueStore reopened(folder);
        EXPECT_FALSE(reopened.contains(QStringLiteral("a")));
        EXPECT_EQ(reopened.getString(QStringLiteral("b")), QStringLiteral("2"));
        EXPECT_EQ(reopened.getInt(QStringLiteral("before")), 1);
    }
}

// The parser's message quotes what it read: none of the user's data may reach the log.
TEST_F(KvStoreTest, DamagedFileIsReportedWithoutItsContent) {
    // Builds a JSON list of 1000 records as one escaped string value; its words and numbers are
    // what must not reach stderr.
    std::string list = "[";
    for (int i = 0; i < 1000; ++i)
        list += (i ? "," : "") + std::string(R"({\"name\":\"Secret rent\",\"amount\":4321.5,\"id\":\"e)") +
                std::to_string(i) + R"(\"})";
    list += "]";
    // Three kinds of failure: text cut inside the string, a value of the wrong type after the
    // whole list, and an entry that is a bare number instead of a typed object.
    const std::vector<DamagedCase> cases = {
        {"cut short", QByteArray::fromStdString(R"({"db_expenses": {"string": ")" + list)},
        {"bad value", QByteArray::fromStdString(R"({"db_expenses": {"string": ")" + list +
                                                R"("}, "cloud_sync_secret-user": {"int": "Secret rent"}})")},
        {"bad key type", QByteArray::fromStdString(R"({"cloud_sync_secret-user": 4321.5})")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir()).removeRecursively();
        QDir().mkpath(dir());
        ASSERT_TRUE(writeFile(settingsPath(), c.bytes));
        ::testing::internal::CaptureStderr();
        QString aside;
        {
            JsonKeyValueStore store(dir());
            aside = store.keptAside();
        }
        const std::string said = ::testing::internal::GetCapturedStderr();
        // Under 600 bytes, far below the file's size; substr keeps the failure message within the
        // same bound.
        EXPECT_LT(said.size(), 600u) << said.substr(0, 600);
        EXPECT_THAT(said, ::testing::Not(HasSubstr("Secret")));
        EXPECT_THAT(said, ::testing::Not(HasSubstr("4321")));
        EXPECT_THAT(said, ::testing::Not(HasSubstr("secret-user")));
        // The message must still name where the file went, and the copy keeps it byte for byte.
        EXPECT_THAT(said, HasSubstr(aside.toStdString()));
        EXPECT_EQ(readFile(aside), c.bytes);
    }
}

// What is not a regular file of bounded size is never read: it is kept aside
// as it stands, and the store opens at once.
TEST_F(KvStoreTest, LinksFifosDevicesAndHugeFilesAreKeptAsideUnread) {
    // Targets live outside the store folder, so any change to them could only come through the
    // link.
    QTemporaryDir outside;
    const QString target = outside.filePath(QStringLiteral("target.txt"));
    struct Case {
        const char* name;
        std::function<void(const QString& path)> make;
    };
    // A FIFO would block an open for reading until a writer appears, /dev/zero never ends, and the
    // sparse file is one byte over kMaxFileSize; none of them may be read.
    const std::vector<Case> cases = {
        {"link to a file of the user",
         [&](const QString& path) {
             ASSERT_TRUE(writeFile(target, R"({"theme": {"int": 1}})"));
             // Group and other read bits are set so a later change of mode by the store would show
             // at the end.
             ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner |
                                                           QFile::ReadGroup | QFile::ReadOther));
             ASSERT_TRUE(QFile::link(target, path));
         }},
        {"dangling link",
         [&](const QString& path) {
             ASSERT_TRUE(QFile::link(outside.filePath(QStringLiteral("none")), path));
         }},
        {"link to /dev/zero",
         [](const QString& path) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path)); }},
        {"FIFO",
         [](const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }},
        {"larger than the bound",
         [](const QString& path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_TRUE(file.resize(JsonKeyValueStore::kMaxFileSize + 1)); // sparse: costs no disk
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir()).removeRecursively();
        QDir().mkpath(dir());
        ASSERT_NO_FATAL_FAILURE(c.make(settingsPath()));
        const QFileInfo before(settingsPath());
        // Taken before the open, which moves the path away.
        const bool wasLink = before.isSymLink();
        const QString linkTarget = before.symLinkTarget();
        ::testing::internal::CaptureStderr();
        {
            JsonKeyValueStore store(dir());
            EXPECT_FALSE(store.contains(QStringLiteral("theme")));
            ASSERT_FALSE(store.keptAside().isEmpty());
            const QFileInfo aside(store.keptAside());
            // The entry kept aside is the link itself, with the same target, not a copy of what it
            // points to.
            EXPECT_EQ(aside.isSymLink(), wasLink);
            EXPECT_EQ(aside.symLinkTarget(), linkTarget);
            EXPECT_FALSE(finish(store.setString(QStringLiteral("currency"), QStringLiteral("EUR"))).error);
        }
        ::testing::internal::GetCapturedStderr();
        const QFileInfo written(settingsPath());
        // The new file is regular, not written through the link.
        EXPECT_FALSE(written.isSymLink());
        EXPECT_TRUE(written.isFile());
        // 0x0077 covers the group and other bits of QFile::Permissions, so the new file may only
        // be accessible to its owner.
        EXPECT_EQ(written.permissions() & 0x0077, 0) << "readable by others";
    }
    // The link's target was neither written nor changed in its mode.
    EXPECT_EQ(readFile(target), R"({"theme": {"int": 1}})");
    EXPECT_EQ(QFileInfo(target).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              QFile::ReadGroup | QFile::ReadOther);
}

// While the first store lives, its lock refuses a second one with an error saying "in use"; the
// refusal leaves the first store working, and once it is destroyed a new store opens and reads
// what it wrote.
TEST_F(KvStoreTest, SecondStoreOnTheSameFileIsRefusedWhileTheFirstLives) {
    auto first = std::make_unique<JsonKeyValueStore>(dir());
    EXPECT_FALSE(finish(first->setString(QStringLiteral("a"), QStringLiteral("Rent"))).error);
    try {
        JsonKeyValueStore second(dir());
        ADD_FAILURE() << "a second store opened the same file";
    } catch (const KeyValueStoreError& e) {
        EXPECT_THAT(e.what(), HasSubstr("in use"));
    }
    EXPECT_EQ(first->getString(QStringLiteral("a")), QStringLiteral("Rent"));
    first.reset();
    JsonKeyValueStore again(dir());
    EXPECT_EQ(again.getString(QStringLiteral("a")), QStringLiteral("Rent"));
}

// Only leftovers of interrupted writes go; every other file stays.
TEST_F(KvStoreTest, LeftoversOfInterruptedWritesAreRemovedAtOpen) {
    // Removed names here are settings.json, a dot and exactly six letters or digits; seven
    // characters, another suffix such as notes or damaged-, and another base name all keep the
    // file.
    const QStringList leftovers = {QStringLiteral("settings.json.Ab3xYz"),
                                   QStringLiteral("settings.json.000000")};
    const QStringList kept = {QStringLiteral("settings.json.damaged-20260301T140509Z"),
                              QStringLiteral("settings.json.notes"), QStringLiteral("settings.json.Ab3xYz7"),
                              QStringLiteral("other.json.Ab3xYz")};
    for (const QString& name : leftovers + kept)
        ASSERT_TRUE(writeFile(dir_.filePath(name), "x"));
    // A valid settings file, so the open reads normally and the cleanup is not tied to a damaged
    // file.
    ASSERT_TRUE(writeFile(settingsPath(), R"({"theme": {"int": 1}})"));
    {
        JsonKeyValueStore store(dir());
        EXPECT_EQ(store.getInt(QStringLiteral("theme")), 1);
        for (const QString& name : leftovers)
            EXPECT_FALSE(QFile::exists(dir_.filePath(name))) << name.toStdString();
        for (const QString& name : kept)
            EXPECT_TRUE(QFile::exists(dir_.filePath(name))) << name.toStdString();
    }
}

TEST_F(KvStoreTest, FoldersItCreatesAreForTheUserAlone) {
    // umask 022 would let new folders come out 0755, so only modes the store sets itself pass the
    // 0700 check.
    const mode_t saved = ::umask(022);
    const QString home = dir_.filePath(QStringLiteral("home"));
    const QByteArray before = qgetenv("TALLOWICK_HOME");
    qputenv("TALLOWICK_HOME", home.toUtf8());
    {
        const auto store = JsonKeyValueStore::openDefault();
        EXPECT_FALSE(finish(store->setInt(QStringLiteral("theme"), 1)).error);
    }
    // The variable and umask are restored before the ASSERT below, which would end the test early
    // and leave them changed.
    if (before.isNull())
        qunsetenv("TALLOWICK_HOME");
    else
        qputenv("TALLOWICK_HOME", before);
    ::umask(saved);
    for (const QString& folder : {home, home + QStringLiteral("/config")}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        // Both the home folder and config, each created by the store, must be 0700.
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
    }
}

// A writer process on its own folder, started and killed again and again.
class KilledWriter {
  public:
    // The child gets this process's environment plus the folder variable that tells it where to
    // write.
    explicit KilledWriter(const QString& folder)
        : folder_(folder), environment_(QProcessEnvironment::systemEnvironment()) {
        environment_.insert(QString::fromLatin1(kvtest::writerDirVariable), folder);
    }

    void start() {
        process_.setProcessEnvironment(environment_);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Runs this same test program, with no arguments, as the writer; its stderr passes through
        // to ours.
        process_.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(process_.waitForStarted());
    }

    // Waits until the writer saw a round saved, lets it go on for `delay`, kills it.
    void killAfterASave(std::chrono::microseconds delay) {
        // takeLines returns the count of round lines read; keep waiting, up to 20 s per read,
        // until at least one arrives.
        while (takeLines() == 0)
            ASSERT_TRUE(process_.waitForReadyRead(20000)) << "the writer reported nothing";
        std::this_thread::sleep_for(delay);
        // QProcess::kill sends SIGKILL on Unix, so the writer gets no chance to finish a write or
        // clean up.
        process_.kill();
    }

    // The file must parse, hold one round's four values together, and hold
    // at least the last round the writer saw saved.
    void check() {
        ASSERT_TRUE(process_.waitForFinished());
        // CrashExit proves the kill ended it rather than its own exit.
        ASSERT_EQ(process_.exitStatus(), QProcess::CrashExit) << "the writer ended by itself";
        // Lines written before death are read too, so lastSaved_ counts every round the writer
        // reported.
        takeLines();

        ::testing::internal::CaptureStderr();
        JsonKeyValueStore store(folder_);
        // Nothing on stderr means nothing was kept aside, so the file parsed as it stood.
        ASSERT_EQ(::testing::internal::GetCapturedStderr(), "") << "the file was damaged";
        const QStringList left =
            QDir(folder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        ASSERT_EQ(left, QStringList({QStringLiteral("settings.json"), QStringLiteral("settings.json.lock")}))
            << "an interrupted write left a file behind";
        const qint64 round = store.getInt(QStringLiteral("round")).value_or(0);
        // A reported round may never be lost; a later round, saved but not yet reported at the
        // kill, is also fine.
        ASSERT_GE(round, lastSaved_) << "a saved round was lost";
        // blob, half and even must all match the same round, so the file holds no mix of two
        // writes.
        ASSERT_EQ(store.getString(QStringLiteral("blob")), kvtest::writerBlob(round));
        ASSERT_EQ(store.getDouble(QStringLiteral("half")), static_cast<double>(round) + 0.5);
        ASSERT_EQ(store.getBool(QStringLiteral("even")), round % 2 == 0);
    }

  private:
    // Reads every complete line available; each must be a round number, and the largest seen so
    // far is kept.
    int takeLines() {
        int lines = 0;
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            bool ok = false;
            const qint64 round = line.toLongLong(&ok);
            EXPECT_TRUE(ok) << line.toStdString();
            lastSaved_ = std::max(lastSaved_, round);
            ++lines;
        }
        return lines;
    }

    QString folder_;
    QProcessEnvironment environment_;
    QProcess process_;
    // Kept across start and check calls, as the folder is, so every run's check demands at least
    // the highest round ever reported.
    qint64 lastSaved_ = 0;
};

// 50 kills at random moments of the writing, five writers at a time.
TEST_F(KvStoreTest, KilledWriterLeavesTheOldOrTheNewFile) {
    // Five writers, each on its own folder, over ten runs give 50 kills; all five are started
    // before any is killed, so they write at the same time.
    std::mt19937 random(std::random_device{}());
    // About one write's time: the writer is always in the middle of one.
    std::uniform_int_distribution<int> delay(0, 20000);
    std::vector<std::unique_ptr<KilledWriter>> writers;
    for (int i = 0; i < 5; ++i)
        writers.push_back(std::make_unique<KilledWriter>(dir_.filePath(QString::number(i))));

    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        for (auto& writer : writers)
            ASSERT_NO_FATAL_FAILURE(writer->start());
        for (auto& writer : writers)
            ASSERT_NO_FATAL_FAILURE(writer->killAfterASave(std::chrono::microseconds(delay(random))));
        for (auto& writer : writers)
            ASSERT_NO_FATAL_FAILURE(writer->check());
    }
}

} // namespace
