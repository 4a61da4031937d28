#pragma once
// Where the user's records live: the device store or the cloud account.

#include <memory>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "core/records.h"
#include "data/change_stream.h"

namespace tallowick {

class DataRepository {
  public:
    virtual ~DataRepository() = default;

    // fresh asks for the server's current state; false allows a cached copy.
    [[nodiscard]] virtual QCoro::Task<std::vector<Expense>> expenses(bool fresh = true) = 0;
    [[nodiscard]] virtual QCoro::Task<std::vector<SavingsGoal>> goals(bool fresh = true) = 0;
    // At most `count` records, latest date first.
    [[nodiscard]] virtual QCoro::Task<std::vector<BurnRecord>> history(int count, bool fresh = true) = 0;

    // Inserts, or replaces the stored entry with the same id; an empty id gets a new one.
    [[nodiscard]] virtual QCoro::Task<void> saveExpense(Expense expense) = 0;
    [[nodiscard]] virtual QCoro::Task<void> deleteExpense(std::string id) = 0;
    [[nodiscard]] virtual QCoro::Task<void> saveGoal(SavingsGoal goal) = 0;
    [[nodiscard]] virtual QCoro::Task<void> deleteGoal(std::string id) = 0;
    // Writes the burn record of today, replacing an earlier one of the same day.
    [[nodiscard]] virtual QCoro::Task<void> recordToday(std::string currency, double dailyAmount,
                                                        double monthlyTotal) = 0;

    // A new stream of remote changes, or nullptr when the repository has none.
    virtual std::shared_ptr<ChangeStream> changes() = 0;
};

} // namespace tallowick
