#pragma once
// The records of a user who is not signed in: three JSON lists in the device's
// key-value store. Each stored object is the record's map form with "id" last.
// A list that cannot be read is never rewritten: a change checks it as a read
// does and fails the same way (StoredListError, MapTypeError).

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QString>

#include "core/dates.h"
#include "data/data_repository.h"

namespace tallowick {

namespace platform {
class KeyValueStore;
}

// A stored list that cannot be read: not a text, not JSON, not an array of
// objects, or an element without a text "id". The stored text is left as it is.
class StoredListError : public std::runtime_error {
  public:
    StoredListError(std::string key, const std::string& reason);
    const std::string& key() const { return key_; }

  private:
    std::string key_;
};

class LocalRepository : public DataRepository {
  public:
    static inline const QString expensesKey = QStringLiteral("db_expenses");
    static inline const QString goalsKey = QStringLiteral("db_goals");
    static inline const QString historyKey = QStringLiteral("db_history");

    // The store stays the caller's; the clock names today's record.
    LocalRepository(std::shared_ptr<platform::KeyValueStore> prefs, Clock clock);
    // Changes still waiting for their turn then fail without touching the store.
    ~LocalRepository() override;
    LocalRepository(const LocalRepository&) = delete;
    LocalRepository& operator=(const LocalRepository&) = delete;

    // fresh is accepted and ignored: the device store has no other copy.
    [[nodiscard]] QCoro::Task<std::vector<Expense>> expenses(bool fresh = true) override;
    [[nodiscard]] QCoro::Task<std::vector<SavingsGoal>> goals(bool fresh = true) override;
    [[nodiscard]] QCoro::Task<std::vector<BurnRecord>> history(int count, bool fresh = true) override;

    [[nodiscard]] QCoro::Task<void> saveExpense(Expense expense) override;
    [[nodiscard]] QCoro::Task<void> deleteExpense(std::string id) override;
    [[nodiscard]] QCoro::Task<void> saveGoal(SavingsGoal goal) override;
    [[nodiscard]] QCoro::Task<void> deleteGoal(std::string id) override;
    [[nodiscard]] QCoro::Task<void> recordToday(std::string currency, double dailyAmount,
                                                double monthlyTotal) override;

    // The device store has no change stream.
    std::shared_ptr<ChangeStream> changes() override;

    // True when no expense and no goal is stored; daily records do not count.
    // Throws StoredListError when a list it looks at is damaged.
    bool isEmpty() const;

    // Removes the three lists, one after the other.
    [[nodiscard]] QCoro::Task<void> clear();

  private:
    // The list stored under key; throws StoredListError when it is not an array of objects.
    const Json& read(const QString& key) const;
    // The list's records when it is decoded already; otherwise read element by element,
    // so that a long history is never held as one JSON value. Refuses what read() refuses.
    template <typename Record> std::vector<Record> records(const QString& key) const;
    // The same list, for a change to edit.
    Json take(const QString& key);
    [[nodiscard]] QCoro::Task<void> write(QString key, Json list);
    // Edits the list under key and writes it, once every earlier change of that list
    // has been written or refused: a list built over a change that the store then
    // refuses and undoes would carry it to the disk with the next write.
    [[nodiscard]] QCoro::Task<void> changeList(QString key, std::function<void(Json&)> edit);
    template <typename Record> [[nodiscard]] QCoro::Task<void> upsert(QString key, std::string id, Json map);
    template <typename Record> [[nodiscard]] QCoro::Task<void> removeId(QString key, std::string id);

    // The last list decoded from each key with the exact text it came from, so
    // that a read of unchanged text (the usual case) skips the JSON parse.
    struct Decoded {
        QByteArray text; // UTF-8
        Json list;
    };

    // Which lists have a change in progress, and the changes waiting behind it, in order.
    struct Turns;

    std::shared_ptr<platform::KeyValueStore> prefs_;
    Clock clock_;
    mutable std::map<QString, Decoded> decoded_;
    std::shared_ptr<Turns> turns_;
};

} // namespace tallowick
