#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include <QCoreApplication>

#include "core/dates.h"
#include "core/records.h"
#include "data/local_repository.h"
#include "platform/registry.h"
#include "services/notifications.h"
#include "state/container.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "support/fake_platform.h"
#include "support/memory_kv_store.h"
#include "support/run_task.h"

using namespace tallowick;
using namespace std::chrono;

namespace {

LocalDateTime noon(Date date) {
    return LocalDateTime{date, 12, 0, 0, 0};
}

// 500 expenses (every fifth renewing) and ten years of daily records, stored as the device store
// holds them.
std::shared_ptr<test::MemoryKvStore> storeWithTenYears(Date today) {
    auto prefs = std::make_shared<test::MemoryKvStore>();
    Json expenses = Json::array();
    for (int i = 0; i < 500; ++i) {
        Expense e;
        e.name = "Expense " + std::to_string(i);
        e.amount = 5.0 + i % 40;
        e.category = "Subscriptions";
        e.createdDate = "2025-01-01T09:00:00.000";
        if (i % 5 == 0)
            e.renewalDay = 1 + i % 28;
        Json map = e.toMap();
        map["id"] = "id-" + std::to_string(i);
        expenses.push_back(std::move(map));
    }
    Json history = Json::array();
    for (int i = 0; i < 3650; ++i) {
        BurnRecord r{dateKey(addDays(today, -i)), 40.0 + i % 13, (40.0 + i % 13) * 30, "USD"};
        Json map = r.toMap();
        map["id"] = r.date;
        history.push_back(std::move(map));
    }
    prefs->put(LocalRepository::expensesKey, QString::fromStdString(expenses.dump()));
    prefs->put(LocalRepository::historyKey, QString::fromStdString(history.dump()));
    prefs->put(LocalRepository::goalsKey, QStringLiteral("[]"));
    return prefs;
}

// The notification and widget ends as fakes, so that the outside sync of each load runs in full.
// The container's services take the container's clock.
void fakePlatform() {
    platform::registry().notifications = std::make_shared<test::FakeNotifications>();
    platform::registry().timeZone = std::make_shared<test::FakeTimeZone>();
    platform::registry().homeWidgets = std::make_shared<test::FakeHomeWidgetBridge>();
}

// A load that finds today's record: three reads, the state, the notification plan and the widget.
void reloadWithTodaysRecord(benchmark::State& state) {
    test::ensureCoreApplication();
    const Date today = 2026y / 3 / 15d;
    const TimePoint now = fromLocal(noon(today));
    const Clock clock = [now] { return now; };
    fakePlatform();
    ProviderContainer container({overrideWithValue(prefsProvider, storeWithTenYears(today)),
                                 overrideWithValue(clockProvider, clock)});
    DataNotifier& data = container.notifier(dataProvider);
    test::runTask(data.reload());
    for (auto _ : state) {
        test::runTask(data.reload());
    }
    if (container.read(dataProvider).expenses.size() != 500)
        state.SkipWithError("the load did not give the stored expenses");
}
BENCHMARK(reloadWithTodaysRecord)->Unit(benchmark::kMillisecond);

// The first load of each day: it also writes the day's record and reads the history again.
void reloadOnANewDay(benchmark::State& state) {
    test::ensureCoreApplication();
    const Date start = 2026y / 3 / 15d;
    auto now = std::make_shared<TimePoint>(fromLocal(noon(start)));
    const Clock clock = [now] { return *now; };
    fakePlatform();
    auto prefs = storeWithTenYears(start);
    ProviderContainer container(
        {overrideWithValue(prefsProvider, prefs), overrideWithValue(clockProvider, clock)});
    DataNotifier& data = container.notifier(dataProvider);
    for (auto _ : state) {
        *now += hours(24);
        test::runTask(data.reload());
    }
    if (container.read(dataProvider).history.front().date != todayKey(clock))
        state.SkipWithError("the load did not write the day's record");
}
BENCHMARK(reloadOnANewDay)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
