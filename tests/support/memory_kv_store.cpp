/*
 * Keeps typed values in an ordered map and counts reads and writes per key in two more maps. Every
 * setter and remove goes through change, which applies the value before it counts and before it
 * may throw; every getter goes through the typed get.
 */
#include "support/memory_kv_store.h"

#include <utility>

namespace tallowick::test {

void MemoryKvStore::put(const QString& key, Value value) {
    values_[key] = std::move(value);
}

int MemoryKvStore::writeCount(const QString& key) const {
    const auto found = writes_.find(key);
    return found == writes_.end() ? 0 : found->second;
}

int MemoryKvStore::readCount(const QString& key) const {
    const auto found = reads_.find(key);
    return found == reads_.end() ? 0 : found->second;
}

template <typename T> std::optional<T> MemoryKvStore::get(const QString& key) const {
    // Counted before the lookup, so reads of absent keys and type mismatches count as well; reads_
    // is mutable so that const getters can count.
    ++reads_[key];
    const auto found = values_.find(key);
    if (found == values_.end()) {
        return std::nullopt;
    }
    // The type must match exactly: a value stored by setInt reads as none through getDouble.
    if (const T* value = std::get_if<T>(&found->second)) {
        return *value;
    }
    return std::nullopt;
}

std::optional<QString> MemoryKvStore::getString(const QString& key) const {
    return get<QString>(key);
}

std::optional<qint64> MemoryKvStore::getInt(const QString& key) const {
    return get<qint64>(key);
}

std::optional<double> MemoryKvStore::getDouble(const QString& key) const {
    return get<double>(key);
}

std::optional<bool> MemoryKvStore::getBool(const QString& key) const {
    return get<bool>(key);
}

bool MemoryKvStore::contains(const QString& key) const {
    // Looks only at the values and counts no read.
    return values_.contains(key);
}

QCoro::Task<void> MemoryKvStore::change(QString key, std::optional<Value> value) {
    if (value) {
        values_[key] = std::move(*value);
    } else {
        // Removing an absent key still counts as a write.
        values_.erase(key);
    }
    ++writes_[key];
    if (writesFail_) {
        throw WriteError("could not write " + key.toStdString());
    }
    co_return;
}

QCoro::Task<void> MemoryKvStore::setString(QString key, QString value) {
    // The work happens on this call, because change's body runs before it returns its task.
    return change(std::move(key), Value(std::move(value)));
}

QCoro::Task<void> MemoryKvStore::setInt(QString key, qint64 value) {
    return change(std::move(key), Value(value));
}

QCoro::Task<void> MemoryKvStore::setDouble(QString key, double value) {
    return change(std::move(key), Value(value));
}

QCoro::Task<void> MemoryKvStore::setBool(QString key, bool value) {
    return change(std::move(key), Value(value));
}

QCoro::Task<void> MemoryKvStore::remove(QString key) {
    return change(std::move(key), std::nullopt);
}

} // namespace tallowick::test
