#pragma once
// The device's key-value store: every key lives in memory and in one JSON file,
// settings.json, rewritten atomically in the background.
//
// File form: one JSON object, keys in text order; each member holds a
// one-member object that names the value's type:
//   {"currency": {"string": "EUR"}, "theme": {"int": 2},
//    "savings_balance": {"double": 12.0}, "notif_enabled": {"bool": true}}
// A double is a JSON number, or the text "NaN", "Infinity" or "-Infinity",
// which JSON numbers cannot hold. A file that is not of this form is damaged.

#include <coroutine>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>

#include <QByteArray>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include "core/dates.h"
#include "kv_store/store_file_reader.h"
#include "platform/kv_store.h"

namespace tallowick::plugins {

// The store's error: the folder or the file cannot be used, or a write failed.
class KeyValueStoreError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Used from the thread that opened it (the UI thread), whose event loop
// completes the tasks of sets and removals.
class JsonKeyValueStore final : public platform::KeyValueStore {
  public:
    using Value = std::variant<QString, qint64, double, bool>;
    // A value as the store keeps it: texts in UTF-8, as the file holds them.
    using StoredValue = plugins::StoredValue;

    // The largest settings file read: ten years of daily use make well under
    // 1 MiB, and a list of 100,000 expenses about 25 MiB, which must still
    // open; a larger file is taken as damaged.
    static constexpr qint64 kMaxFileSize = 128 * 1024 * 1024;

    // Opens the store kept in `folder`, creating the folder (mode 0700) when
    // missing, and holds "settings.json.lock" there while it is open. A
    // settings file that cannot be parsed, is not a regular file (a link, a
    // FIFO, a device) or is larger than kMaxFileSize is kept aside under
    // "settings.json.damaged-<UTC time>" (the time from `clock`), the store
    // starts empty and one line on standard error says so, without the file's
    // content. Temporary files that interrupted writes left are removed.
    // Throws KeyValueStoreError when the folder cannot be created, another
    // live store holds the file, the file cannot be read or a damaged file
    // cannot be moved aside.
    explicit JsonKeyValueStore(const QString& folder, Clock clock = {});
    // The store in configDir().
    static std::shared_ptr<JsonKeyValueStore> openDefault();

    // Waits for the write in progress and writes what is still pending, so
    // nothing set before is lost; tasks still waiting complete here.
    // A write that fails fails the tasks whose changes it held and takes those
    // changes back from memory, so that memory always holds what the file
    // holds once a task has completed; nothing is written again for them.
    ~JsonKeyValueStore() override;

    JsonKeyValueStore(const JsonKeyValueStore&) = delete;
    JsonKeyValueStore& operator=(const JsonKeyValueStore&) = delete;

    QString filePath() const { return path_; }
    // Where a damaged file found at open was kept; empty when there was none.
    QString keptAside() const { return keptAside_; }

    std::optional<QString> getString(const QString& key) const override;
    std::optional<qint64> getInt(const QString& key) const override;
    std::optional<double> getDouble(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    bool contains(const QString& key) const override;
    std::optional<QByteArray> getUtf8(const QString& key) const override;

    QCoro::Task<void> setString(QString key, QString value) override;
    QCoro::Task<void> setInt(QString key, qint64 value) override;
    QCoro::Task<void> setDouble(QString key, double value) override;
    QCoro::Task<void> setBool(QString key, bool value) override;
    QCoro::Task<void> remove(QString key) override;
    QCoro::Task<void> setUtf8(QString key, QByteArray value) override;

  private:
    using Values = QHash<QString, StoredValue>;

    class Persisted;
    struct Waiter {
        std::uint64_t change;
        Persisted* awaiter;
        std::coroutine_handle<> handle;
    };
    struct WriteResult {
        std::uint64_t change;
        QString error; // empty when the write succeeded
    };
    // A set or removal not yet on disk, with what it replaced, so that a
    // failed write can put the key back as it was.
    struct Unsaved {
        std::uint64_t change;
        QString key;
        std::optional<StoredValue> before; // none: the key was absent
    };

    template <typename T> std::optional<T> get(const QString& key) const;
    // Puts `value` under `key` (none removes it), remembers what it replaced
    // and makes sure a write will follow; gives the change's number.
    std::uint64_t change(QString key, std::optional<StoredValue> value);
    // Takes back every unsaved change up to `change`, latest first: a key
    // that a later change set again keeps that later value.
    void undoUpTo(std::uint64_t change);
    Persisted persisted(std::uint64_t change);
    void startWrite();
    void collectWrite();
    void finishWrite(const WriteResult& result);

    QString folder_;
    QString path_;
    QLockFile lock_;
    QString keptAside_;
    Values values_;

    std::uint64_t lastChange_ = 0;    // numbers every set and removal
    std::uint64_t writtenChange_ = 0; // the last change handed to a write
    std::uint64_t settledChange_ = 0; // the last change a write persisted or undid
    std::deque<Unsaved> unsaved_;     // in change order
    bool writeQueued_ = false;
    bool writing_ = false;
    bool closing_ = false;
    std::deque<Waiter> waiters_; // in change order

    QMutex resultMutex_;
    std::optional<WriteResult> result_; // handed over by the writer thread

    QThreadPool writer_;
    QObject context_; // lives on the opening thread; receives the writer's results
};

} // namespace tallowick::plugins
