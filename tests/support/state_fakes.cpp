/*
 * Test doubles for timing and storage. ManualTimers hands out timers that fire only when a test
 * calls advance, in order of due time against a virtual clock; destroying a timer marks its entry
 * done, so it never fires. FakeRepository serves stored expenses, goals and history from public
 * vectors, can hold each read until its gate emits opened, and fails any call whose flag is armed.
 * It also hands out a change stream that change() feeds and whose cancellations it counts.
 */
#include "support/state_fakes.h"

#include <algorithm>
// A co_return of a member would move from it (QCoro takes any non-const lvalue by
// forwarding reference and moves it), so members are returned as copies.

#include <qcoro/qcorosignal.h>

namespace tallowick::test {

namespace {

class ManualTimer final : public OneShotTimer {
  public:
    explicit ManualTimer(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    // Destroying the timer is its cancellation: the callback marks its entry done.
    ~ManualTimer() override { cancel_(); }

  private:
    std::function<void()> cancel_;
};

} // namespace

TimerFactory ManualTimers::factory() {
    // The lambda captures this, so the ManualTimers must outlive the factory and every timer it
    // made.
    return [this](std::chrono::milliseconds delay,
                  std::function<void()> onExpiry) -> std::unique_ptr<OneShotTimer> {
        delays.push_back(delay);
        // The due time is the virtual now plus the delay; e.g. at now 100 ms, a 50 ms timer is due
        // at 150 ms.
        auto entry = std::make_shared<Entry>(Entry{now_ + delay, std::move(onExpiry)});
        entries_.push_back(entry);
        // A weak reference lets a timer destroyed after its entry was pruned do nothing.
        return std::make_unique<ManualTimer>([weak = std::weak_ptr<Entry>(entry)] {
            if (auto e = weak.lock()) {
                e->done = true;
            }
        });
    };
}

void ManualTimers::advance(std::chrono::milliseconds by) {
    const auto until = now_ + by;
    for (;;) {
        // Pruning happens on each pass, because an action may cancel other timers or add new ones.
        std::erase_if(entries_, [](const auto& e) { return e->done; });
        const auto next = std::min_element(entries_.begin(), entries_.end(),
                                           [](const auto& a, const auto& b) { return a->due < b->due; });
        // Stops at the first remaining entry due after the target; an entry due exactly at until
        // still fires.
        if (next == entries_.end() || (*next)->due > until) {
            break;
        }
        // Held by a copy, because the action may change entries_ and invalidate next.
        const std::shared_ptr<Entry> entry = *next;
        // The clock jumps to each due time before the action, so timers the action starts count
        // from that moment; e.g. advance(100) with a timer at 30 that starts a 50 ms timer fires
        // both, at 30 and at 80.
        now_ = entry->due;
        // Marked done before the action, so a timer destroyed inside its own action is not fired
        // again.
        entry->done = true;
        entry->action();
    }
    now_ = until;
}

int ManualTimers::pending() const {
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return !e->done; }));
}

QCoro::Task<void> FakeRepository::hold() {
    if (holdReads) {
        // With holdReads set, each read waits for the gate's opened signal before answering, which
        // lets a test inspect state while reads are in flight.
        co_await qCoro(&gate_, &ReadGate::opened);
    }
}

QCoro::Task<std::vector<Expense>> FakeRepository::expenses(bool) {
    ++expensesCalls;
    co_await hold();
    if (failExpenses) {
        throw RepositoryError("expenses read failed");
    }
    co_return std::vector<Expense>(storedExpenses);
}

QCoro::Task<std::vector<SavingsGoal>> FakeRepository::goals(bool) {
    ++goalsCalls;
    co_await hold();
    if (failGoals) {
        throw RepositoryError("goals read failed");
    }
    co_return std::vector<SavingsGoal>(storedGoals);
}

QCoro::Task<std::vector<BurnRecord>> FakeRepository::history(int count, bool) {
    ++historyCalls;
    co_await hold();
    if (failHistory) {
        throw RepositoryError("history read failed");
    }
    // Negative counts become zero and counts past the end are clipped; e.g. a count of 5 with
    // three records gives all three, newest first, since recordToday inserts at the front.
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(std::max(count, 0)), storedHistory.size());
    co_return std::vector<BurnRecord>(storedHistory.begin(),
                                      storedHistory.begin() + static_cast<std::ptrdiff_t>(n));
}

QCoro::Task<void> FakeRepository::saveExpense(Expense expense) {
    ++writeCalls;
    if (failWrites) {
        throw RepositoryError("save failed");
    }
    // Replaces by id: the old entry is dropped and the new one goes to the end.
    std::erase_if(storedExpenses, [&](const Expense& e) { return e.id == expense.id; });
    storedExpenses.push_back(std::move(expense));
    co_return;
}

QCoro::Task<void> FakeRepository::deleteExpense(std::string id) {
    ++writeCalls;
    if (failWrites) {
        throw RepositoryError("delete failed");
    }
    std::erase_if(storedExpenses, [&](const Expense& e) { return e.id == id; });
    co_return;
}

QCoro::Task<void> FakeRepository::saveGoal(SavingsGoal goal) {
    ++writeCalls;
    if (failWrites) {
        throw RepositoryError("save failed");
    }
    std::erase_if(storedGoals, [&](const SavingsGoal& g) { return g.id == goal.id; });
    storedGoals.push_back(std::move(goal));
    co_return;
}

QCoro::Task<void> FakeRepository::deleteGoal(std::string id) {
    ++writeCalls;
    if (failWrites) {
        throw RepositoryError("delete failed");
    }
    std::erase_if(storedGoals, [&](const SavingsGoal& g) { return g.id == id; });
    co_return;
}

QCoro::Task<void> FakeRepository::recordToday(std::string currency, double dailyAmount, double monthlyTotal) {
    BurnRecord record{todayKey(clock_), dailyAmount, monthlyTotal, std::move(currency)};
    // Recorded before the failure check, so a failed call still shows up.
    recordCalls.push_back(record);
    if (failRecord) {
        throw RepositoryError("record failed");
    }
    // Keeps one record per date: a second call on the same day replaces the earlier record and
    // moves it to the front.
    std::erase_if(storedHistory, [&](const BurnRecord& r) { return r.date == record.date; });
    storedHistory.insert(storedHistory.begin(), std::move(record));
    co_return;
}

std::shared_ptr<ChangeStream> FakeRepository::changes() {
    ++changesCalls;
    // Returns null when withChanges is off; otherwise each call makes a new stream, and change()
    // feeds only the latest one.
    if (!withChanges) {
        return nullptr;
    }
    stream_ = std::make_shared<ChangeStream>([this] { return onCancel(); });
    return stream_;
}

QCoro::Task<void> FakeRepository::onCancel() {
    // Counts each cancellation of a stream made by changes().
    ++streamCancels;
    co_return;
}

void FakeRepository::change() {
    // With no stream yet, the change is dropped.
    if (stream_) {
        stream_->add();
    }
}

} // namespace tallowick::test
