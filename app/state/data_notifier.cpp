#include "state/data_notifier.h"

#include <exception>
#include <utility>
#include <vector>

#include "core/dates.h"
#include "data/local_repository.h"
#include "state/providers.h"
#include "state/repositories.h"
#include "state/settings.h"
#include "state/sync_outside.h"
#include "state/sync_status.h"

namespace tallowick {

namespace {

constexpr int historyLimit = 400;

// Every repository other than the device one reads from the cloud.
bool isCloud(const DataRepository& repo) {
    return dynamic_cast<const LocalRepository*>(&repo) == nullptr;
}

} // namespace

AppData DataNotifier::build(Ref& ref) {
    const std::shared_ptr<DataRepository> repo = ref.watch(repoProvider);
    timers_ = ref.read(timerFactoryProvider);
    debounceDelay_ = ref.read(reloadDebounceProvider);
    follow(repo);
    ref.onDispose([this] {
        debounce_.reset();
        (void)changeSubscription_.cancel();
        changes_.reset();
    });
    // Queued, so that the initial value below is in place when the load starts.
    loadStarted_ = false;
    QMetaObject::invokeMethod(
        &eventContext_, [this] { loadNow(); }, Qt::QueuedConnection);
    return AppData();
}

void DataNotifier::loadNow() {
    if (!loadStarted_)
        (void)reload();
}

void DataNotifier::follow(const std::shared_ptr<DataRepository>& repo) {
    (void)changeSubscription_.cancel();
    changes_ = repo->changes();
    if (changes_)
        changeSubscription_ = changes_->listen([this] { onChange(); });
    else
        changeSubscription_ = ChangeSubscription();
}

void DataNotifier::onChange() {
    debounce_.reset();
    debounce_ = timers_(debounceDelay_, [this] { (void)reload(); });
}

std::shared_ptr<DataRepository> DataNotifier::repo() const {
    return ref().read(repoProvider);
}

void DataNotifier::syncReminders() {
    syncOutside(reader());
}

bool DataNotifier::isCurrent(const DataRepository* repo) const {
    try {
        return this->repo().get() == repo;
    } catch (...) {
        return false;
    }
}

QCoro::Task<void> DataNotifier::reload() {
    loadStarted_ = true;
    const std::weak_ptr<int> life = life_;
    std::shared_ptr<DataRepository> repo;
    try {
        repo = this->repo();
        const bool cloud = isCloud(*repo);
        SyncStatusNotifier& syncStatus = ref().notifier(syncStatusProvider);

        // Started together; each one ends before a failure of any of them fails the load.
        auto expensesRead = repo->expenses(true);
        auto goalsRead = repo->goals(true);
        auto historyRead = repo->history(historyLimit, true);
        std::exception_ptr failure;
        std::vector<Expense> expenses;
        std::vector<SavingsGoal> goals;
        std::vector<BurnRecord> history;
        try {
            expenses = co_await std::move(expensesRead);
        } catch (...) {
            failure = std::current_exception();
        }
        try {
            goals = co_await std::move(goalsRead);
        } catch (...) {
            failure = failure ? failure : std::current_exception();
        }
        try {
            history = co_await std::move(historyRead);
        } catch (...) {
            failure = failure ? failure : std::current_exception();
        }
        // After a sign-in or sign-out the lists of the account left behind are not shown, and its
        // read is no sync of the new one.
        if (life.expired() || !isCurrent(repo.get()))
            co_return;
        if (failure)
            std::rethrow_exception(failure);

        const Clock clock = ref().read(clockProvider);
        if (cloud)
            syncStatus.markSynced(toLocal(clock()));
        const bool needsRecord =
            !expenses.empty() && (history.empty() || history.front().date != todayKey(clock));
        setState(AppData{expenses, std::move(goals), std::move(history), false});
        syncReminders();

        if (needsRecord) {
            const Burn burn = Burn::of(expenses);
            const std::string currency = ref().read(settingsProvider).currency;
            co_await repo->recordToday(currency, burn.daily(), burn.monthly);
            if (life.expired())
                co_return;
            std::vector<SavingsGoal> currentGoals = state().goals;
            std::vector<BurnRecord> written = co_await repo->history(historyLimit, false);
            if (life.expired() || !isCurrent(repo.get()))
                co_return;
            // The expenses read above, even if a newer load has set others meanwhile.
            setState(AppData{std::move(expenses), std::move(currentGoals), std::move(written), false});
        }
    } catch (...) {
        if (life.expired() || (repo && !isCurrent(repo.get())))
            co_return;
        try {
            const AppData& current = state();
            setState(AppData{current.expenses, current.goals, current.history, false});
        } catch (...) {
            // The provider itself failed: there is no state to keep.
        }
    }
}

QCoro::Task<void> DataNotifier::saveExpense(Expense expense) {
    const std::weak_ptr<int> life = life_;
    co_await repo()->saveExpense(std::move(expense));
    if (!life.expired())
        co_await afterExpensesChanged();
}

QCoro::Task<void> DataNotifier::deleteExpense(std::string id) {
    const std::weak_ptr<int> life = life_;
    co_await repo()->deleteExpense(std::move(id));
    if (!life.expired())
        co_await afterExpensesChanged();
}

QCoro::Task<void> DataNotifier::saveGoal(SavingsGoal goal) {
    const std::weak_ptr<int> life = life_;
    co_await repo()->saveGoal(std::move(goal));
    if (!life.expired())
        co_await reload();
}

QCoro::Task<void> DataNotifier::deleteGoal(std::string id) {
    const std::weak_ptr<int> life = life_;
    co_await repo()->deleteGoal(std::move(id));
    if (!life.expired())
        co_await reload();
}

QCoro::Task<void> DataNotifier::afterExpensesChanged() {
    const std::weak_ptr<int> life = life_;
    const std::shared_ptr<DataRepository> repo = this->repo();
    // The cloud may answer from its cache, which already holds the write just made.
    const std::vector<Expense> expenses = co_await repo->expenses(false);
    if (life.expired())
        co_return;
    // Shown at once: today's record and the fresh read below follow while this frame paints.
    if (isCurrent(repo.get())) {
        const AppData& current = state();
        setState(AppData{expenses, current.goals, current.history, current.loading});
    }
    if (!expenses.empty()) {
        const Burn burn = Burn::of(expenses);
        co_await repo->recordToday(ref().read(settingsProvider).currency, burn.daily(), burn.monthly);
        if (life.expired())
            co_return;
    }
    co_await reload();
}

} // namespace tallowick
