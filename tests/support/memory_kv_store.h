#pragma once
// An in-memory KeyValueStore for tests.
//
// - Values keep their type; a get of another type reads as none.
// - Every set and remove takes effect at once and its task is already complete.
// - setWritesFail(true) makes each later set or remove fail with WriteError; the
//   value in memory changes all the same, as with a store that could not persist it.
// - writeCount(key) counts the sets and removes of a key (seeding with put does not),
//   so a test can see that nothing rewrote a value; readCount(key) counts the gets.

#include <map>
#include <optional>
#include <stdexcept>
#include <variant>

#include "platform/kv_store.h"

namespace tallowick::test {

class MemoryKvStore : public platform::KeyValueStore {
  public:
    using Value = std::variant<QString, qint64, double, bool>;

    class WriteError : public std::runtime_error {
      public:
        using std::runtime_error::runtime_error;
    };

    // Seeds a value without counting a write.
    void put(const QString& key, Value value);
    void setWritesFail(bool fail) { writesFail_ = fail; }
    int writeCount(const QString& key) const;
    int readCount(const QString& key) const;

    std::optional<QString> getString(const QString& key) const override;
    std::optional<qint64> getInt(const QString& key) const override;
    std::optional<double> getDouble(const QString& key) const override;
    std::optional<bool> getBool(const QString& key) const override;
    bool contains(const QString& key) const override;

    QCoro::Task<void> setString(QString key, QString value) override;
    QCoro::Task<void> setInt(QString key, qint64 value) override;
    QCoro::Task<void> setDouble(QString key, double value) override;
    QCoro::Task<void> setBool(QString key, bool value) override;
    QCoro::Task<void> remove(QString key) override;

  private:
    template <typename T> std::optional<T> get(const QString& key) const;
    // Applies the change, counts it, then fails when writes are set to fail.
    QCoro::Task<void> change(QString key, std::optional<Value> value);

    std::map<QString, Value> values_;
    std::map<QString, int> writes_;
    mutable std::map<QString, int> reads_;
    bool writesFail_ = false;
};

} // namespace tallowick::test
