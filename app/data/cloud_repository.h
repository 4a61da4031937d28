#pragma once
// The records of a signed-in user, as documents of the cloud database under users/{uid}:
//   users/{uid}/expenses/{id}      Expense map form; the id is the document's, chosen by the database
//   users/{uid}/savingsGoals/{id}  SavingsGoal map form
//   users/{uid}/burnHistory/{date} BurnRecord map form, one document per day
// The profile document users/{uid} itself is written by the settings and the sign-in.

#include <memory>
#include <string>
#include <vector>

#include <QString>

#include "core/dates.h"
#include "data/data_repository.h"
#include "platform/cloud_documents.h"

namespace tallowick {

class LocalRepository;

class CloudRepository : public DataRepository {
  public:
    // The database is shared by the application and not owned; the clock names today's record.
    CloudRepository(std::shared_ptr<platform::CloudDocuments> db, std::string uid, Clock clock);

    const std::string& uid() const { return uid_; }

    // fresh reads the service (the cache when it cannot be reached); otherwise the cache, falling
    // back to such a read when the cache cannot answer.
    [[nodiscard]] QCoro::Task<std::vector<Expense>> expenses(bool fresh = true) override; // by creation time
    [[nodiscard]] QCoro::Task<std::vector<SavingsGoal>> goals(bool fresh = true) override;
    // Always the 400 latest days: every caller asks for that many.
    [[nodiscard]] QCoro::Task<std::vector<BurnRecord>> history(int count, bool fresh = true) override;

    // An empty id adds a document under an id the database chooses (not handed back); any other id
    // writes that document whole. An id that is not a single path segment fails with
    // std::invalid_argument and writes nothing.
    [[nodiscard]] QCoro::Task<void> saveExpense(Expense expense) override;
    [[nodiscard]] QCoro::Task<void> deleteExpense(std::string id) override;
    [[nodiscard]] QCoro::Task<void> saveGoal(SavingsGoal goal) override;
    [[nodiscard]] QCoro::Task<void> deleteGoal(std::string id) override;
    [[nodiscard]] QCoro::Task<void> recordToday(std::string currency, double dailyAmount,
                                                double monthlyTotal) override;

    // Listens to the three collections at once; the first snapshot of each is skipped, every later
    // one is an event. Cancelling the subscription stops the three listeners, in order.
    std::shared_ptr<ChangeStream> changes() override;

    // Copies the device's expenses and goals as new documents and its 365 latest records over the
    // account's days, one write at a time, then clears the device. Stops at the first failure,
    // leaving the device as it was.
    [[nodiscard]] QCoro::Task<void> importFrom(std::shared_ptr<LocalRepository> device);

  private:
    QString collection(const char* name) const;
    [[nodiscard]] QCoro::Task<platform::QuerySnapshot> get(platform::CloudQuery query, bool fresh);

    std::shared_ptr<platform::CloudDocuments> db_;
    std::string uid_;
    Clock clock_;
};

} // namespace tallowick
