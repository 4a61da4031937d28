#pragma once
// Key-value preferences store: typed values, answered at once from memory.

#include <optional>
#include <utility>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <qcoro/qcorotask.h>

namespace tallowick::platform {

class KeyValueStore {
  public:
    virtual ~KeyValueStore() = default;

    // A key holding a value of another type reads as none.
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<qint64> getInt(const QString& key) const = 0;
    virtual std::optional<double> getDouble(const QString& key) const = 0;
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual bool contains(const QString& key) const = 0;
    // A text as UTF-8. A list of thousands of records is one long text: a store that
    // keeps texts as UTF-8 gives them without converting them twice.
    virtual std::optional<QByteArray> getUtf8(const QString& key) const {
        const std::optional<QString> text = getString(key);
        return text ? std::optional<QByteArray>(text->toUtf8()) : std::nullopt;
    }

    // The change is seen by the next get at once; the task completes when the
    // store has persisted it and fails with the store's error when it could not.
    // Callers may drop the task without awaiting it.
    virtual QCoro::Task<void> setString(QString key, QString value) = 0;
    virtual QCoro::Task<void> setInt(QString key, qint64 value) = 0;
    virtual QCoro::Task<void> setDouble(QString key, double value) = 0;
    virtual QCoro::Task<void> setBool(QString key, bool value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
    // setString of the text these bytes hold as UTF-8; a sequence that is not UTF-8
    // reads as U+FFFD, as QString::fromUtf8 reads it.
    virtual QCoro::Task<void> setUtf8(QString key, QByteArray value) {
        return setString(std::move(key), QString::fromUtf8(value));
    }
};

} // namespace tallowick::platform
