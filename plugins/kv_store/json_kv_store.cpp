#include "kv_store/json_kv_store.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <QByteArrayView>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMutexLocker>

#include <nlohmann/json.hpp>

#include "common/paths.h"
#include "common/private_files.h"
#include "kv_store/store_file_reader.h"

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
        auto decoded = readStoreFile(file.bytes);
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
    while (settledChange_ < lastChange_ || !waiters_.empty()) {
        const std::uint64_t change = lastChange_;
        QString error;
        if (settledChange_ < change)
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
    co_await persisted(change(std::move(key), StoredValue(value.toUtf8())));
}

QCoro::Task<void> JsonKeyValueStore::setUtf8(QString key, QByteArray value) {
    // The file must stay JSON: what is not UTF-8 is stored as QString reads it.
    if (!QByteArrayView(value).isValidUtf8())
        value = QString::fromUtf8(value).toUtf8();
    co_await persisted(change(std::move(key), StoredValue(std::move(value))));
}

QCoro::Task<void> JsonKeyValueStore::setInt(QString key, qint64 value) {
    co_await persisted(change(std::move(key), StoredValue(value)));
}

QCoro::Task<void> JsonKeyValueStore::setDouble(QString key, double value) {
    co_await persisted(change(std::move(key), StoredValue(value)));
}

QCoro::Task<void> JsonKeyValueStore::setBool(QString key, bool value) {
    co_await persisted(change(std::move(key), StoredValue(value)));
}

QCoro::Task<void> JsonKeyValueStore::remove(QString key) {
    co_await persisted(change(std::move(key), std::nullopt));
}

std::uint64_t JsonKeyValueStore::change(QString key, std::optional<StoredValue> value) {
    ++lastChange_;
    std::optional<StoredValue> before;
    if (const auto it = values_.constFind(key); it != values_.cend())
        before = it.value();
    if (value)
        values_.insert(key, std::move(*value));
    else
        values_.remove(key);
    unsaved_.push_back({lastChange_, std::move(key), std::move(before)});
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

void JsonKeyValueStore::undoUpTo(std::uint64_t change) {
    std::vector<Unsaved> failed;
    while (!unsaved_.empty() && unsaved_.front().change <= change) {
        failed.push_back(std::move(unsaved_.front()));
        unsaved_.pop_front();
    }
    if (failed.empty())
        return;
    // The first later change of each key: it stays, and what it replaced
    // becomes the value from before the failed ones.
    QHash<QString, Unsaved*> later;
    for (Unsaved& next : unsaved_)
        if (!later.contains(next.key))
            later.insert(next.key, &next);
    for (auto it = failed.rbegin(); it != failed.rend(); ++it) {
        if (const auto next = later.constFind(it->key); next != later.cend())
            next.value()->before = std::move(it->before);
        else if (it->before)
            values_.insert(it->key, std::move(*it->before));
        else
            values_.remove(it->key);
    }
}

void JsonKeyValueStore::finishWrite(const WriteResult& result) {
    if (result.error.isEmpty()) {
        while (!unsaved_.empty() && unsaved_.front().change <= result.change)
            unsaved_.pop_front();
    } else {
        undoUpTo(result.change);
    }
    settledChange_ = std::max(settledChange_, result.change);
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
