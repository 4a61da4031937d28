#pragma once
// Fakes for tests of the application state and of the screens built on it.
//
// - SettableClock: a clock a test sets or moves on.
// - ManualTimers: a TimerFactory whose timers run only when the test advances its time.
// - FakeRepository: a DataRepository in memory that counts calls, fails on demand, can hold its
//   reads until released, and gives a change stream the test feeds.
// The cloud and authentication fakes are in fake_cloud.h.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QObject>
#include <QString>

#include "core/dates.h"
#include "core/records.h"
#include "data/change_stream.h"
#include "data/data_repository.h"
#include "fake_cloud.h"
#include "state/timers.h"

namespace tallowick::test {

class SettableClock {
  public:
    explicit SettableClock(TimePoint start) : now_(std::make_shared<TimePoint>(start)) {}

    // Stays valid after the SettableClock is gone.
    Clock clock() const {
        return [now = now_] { return *now; };
    }
    TimePoint now() const { return *now_; }
    void set(TimePoint t) { *now_ = t; }
    void advance(std::chrono::system_clock::duration by) { *now_ += by; }

  private:
    std::shared_ptr<TimePoint> now_;
};

class ManualTimers {
  public:
    ManualTimers() = default;
    ManualTimers(const ManualTimers&) = delete;
    ManualTimers& operator=(const ManualTimers&) = delete;

    // Must not outlive this object.
    TimerFactory factory();

    // Moves the time on, running each timer that comes due on the way, earliest first.
    void advance(std::chrono::milliseconds by);
    // Timers started and neither run nor cancelled.
    int pending() const;

    std::vector<std::chrono::milliseconds> delays; // asked for, in order

  private:
    struct Entry {
        std::chrono::milliseconds due;
        std::function<void()> action;
        bool done = false;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    std::chrono::milliseconds now_{0};
};

class RepositoryError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Ends the reads held by a FakeRepository.
class ReadGate : public QObject {
    Q_OBJECT

  signals:
    void opened();
};

class FakeRepository : public DataRepository {
  public:
    explicit FakeRepository(Clock clock) : clock_(std::move(clock)) {}

    QCoro::Task<std::vector<Expense>> expenses(bool fresh = true) override;
    QCoro::Task<std::vector<SavingsGoal>> goals(bool fresh = true) override;
    QCoro::Task<std::vector<BurnRecord>> history(int count, bool fresh = true) override;
    QCoro::Task<void> saveExpense(Expense expense) override;
    QCoro::Task<void> deleteExpense(std::string id) override;
    QCoro::Task<void> saveGoal(SavingsGoal goal) override;
    QCoro::Task<void> deleteGoal(std::string id) override;
    // Replaces the record of today (from the clock) or puts a new one first.
    QCoro::Task<void> recordToday(std::string currency, double dailyAmount, double monthlyTotal) override;
    // A new stream each call, unless withChanges is false.
    std::shared_ptr<ChangeStream> changes() override;

    // One remote change on the latest stream.
    void change();
    // Ends every held read.
    void releaseReads() { emit gate_.opened(); }

    // Stored lists; history latest first.
    std::vector<Expense> storedExpenses;
    std::vector<SavingsGoal> storedGoals;
    std::vector<BurnRecord> storedHistory;

    // Armed failures: the call throws RepositoryError.
    bool failExpenses = false;
    bool failGoals = false;
    bool failHistory = false;
    bool failRecord = false;
    bool failWrites = false; // save and delete
    bool holdReads = false;  // expenses, goals and history wait for releaseReads
    bool withChanges = true;

    // Calls.
    int expensesCalls = 0;
    int goalsCalls = 0;
    int historyCalls = 0;
    int writeCalls = 0;
    std::vector<BurnRecord> recordCalls; // what recordToday was asked, dated today
    int changesCalls = 0;
    int streamCancels = 0;

  private:
    QCoro::Task<void> hold();
    QCoro::Task<void> onCancel();

    Clock clock_;
    ReadGate gate_;
    std::shared_ptr<ChangeStream> stream_;
};

} // namespace tallowick::test
