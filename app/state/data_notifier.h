#pragma once
// The user's records for every screen, kept consistent with the current repository.

#include <chrono>
#include <memory>
#include <string>

#include <QObject>

#include <qcoro/qcorotask.h>

#include "data/change_stream.h"
#include "data/data_repository.h"
#include "state/app_data.h"
#include "state/container.h"
#include "state/timers.h"

namespace tallowick {

// How long after the last remote change the data reloads.
inline const Provider<std::chrono::milliseconds> reloadDebounceProvider{
    [](Ref&) { return std::chrono::milliseconds(400); }};

class DataNotifier : public Notifier<AppData> {
  public:
    // The initial value (loading, empty lists); the first load starts from the event loop.
    AppData build(Ref& ref) override;

    // Never fails: a failed load keeps the lists and ends the loading.
    QCoro::Task<void> reload();
    // Starts the first load now rather than from the event loop, unless a load has
    // started since the last build: the program's first frame then shows the data.
    void loadNow();

    // Each fails when the repository's write fails; the reload then does not run.
    [[nodiscard]] QCoro::Task<void> saveExpense(Expense expense);
    [[nodiscard]] QCoro::Task<void> deleteExpense(std::string id);
    [[nodiscard]] QCoro::Task<void> saveGoal(SavingsGoal goal);
    [[nodiscard]] QCoro::Task<void> deleteGoal(std::string id);

  private:
    std::shared_ptr<DataRepository> repo() const;
    // Whether repo is still the value of repoProvider.
    bool isCurrent(const DataRepository* repo) const;
    [[nodiscard]] QCoro::Task<void> afterExpensesChanged();
    void syncReminders();
    void follow(const std::shared_ptr<DataRepository>& repo);
    void onChange();

    std::shared_ptr<ChangeStream> changes_;
    ChangeSubscription changeSubscription_;
    std::unique_ptr<OneShotTimer> debounce_;
    TimerFactory timers_;
    std::chrono::milliseconds debounceDelay_{0};
    QObject eventContext_;     // queued calls die with the notifier
    bool loadStarted_ = false; // since the last build
    // Coroutines still running when the container ends see it expire and stop.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

inline const NotifierProvider<DataNotifier> dataProvider;

} // namespace tallowick
