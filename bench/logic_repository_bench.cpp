/*
 * Builds an in-memory store shaped like a device used daily for ten years, with the expenses and
 * history saved as JSON text under the repository's keys. Each benchmark then times
 * LocalRepository over that store. A cold run builds a new repository each iteration over the same
 * store, and a warm run reuses one that has already read. Other runs time replacing today's record
 * and the whole first-load sequence. Device bundles the store, a fixed clock and the repository.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "core/dates.h"
#include "data/local_repository.h"
#include "support/memory_kv_store.h"
#include "support/run_task.h"

using namespace tallowick;

namespace {

constexpr int expenseCount = 500;
constexpr int dayCount = 3650;

// A device that has been used daily for ten years: 500 expenses, one record a day
// in the order in which they were written.
std::shared_ptr<test::MemoryKvStore> usedDevice(Date today) {
    auto store = std::make_shared<test::MemoryKvStore>();
    Json expenses = Json::array();
    for (int i = 0; i < expenseCount; ++i) {
        Expense e;
        e.name = "Expense " + std::to_string(i);
        e.amount = 10.0 + i % 90;
        e.category = "Subscriptions";
        e.currency = "EUR";
        e.createdDate = "2025-06-01T10:15:30.250";
        e.renewalDay = 1 + i % 28;
        Json map = e.toMap();
        // Adding 100000000000 gives every id a twelve-digit suffix that is unique per i; for
        // example, i = 0 ends in 100000000000.
        map["id"] = "3f2c1a9e-5b7d-4c8e-9a1b-" + std::to_string(100000000000 + i);
        expenses.push_back(std::move(map));
    }
    Json history = Json::array();
    // i counts down from 3649 to 0, so the array ends with today's record. At i = 0 the daily
    // amount is 45.5 and the monthly total is 1365.
    for (int i = dayCount - 1; i >= 0; --i) {
        const std::string day = dateKey(addDays(today, -i));
        Json map = BurnRecord{day, 45.5 + i % 13, (45.5 + i % 13) * 30, "EUR"}.toMap();
        map["id"] = day;
        history.push_back(std::move(map));
    }
    // Both lists are stored as dumped JSON text, so a repository reading them for the first time
    // must parse the whole text.
    store->put(LocalRepository::expensesKey, QString::fromStdString(expenses.dump()));
    store->put(LocalRepository::historyKey, QString::fromStdString(history.dump()));
    return store;
}

// Members are initialised in declaration order, so today must precede store and clock, which use
// it, and repo must come last because it takes both.
struct Device {
    Date today = std::chrono::year(2026) / std::chrono::March / 15;
    std::shared_ptr<test::MemoryKvStore> store = usedDevice(today);
    // The clock always returns noon of the same day, so every call to recordToday replaces one
    // record rather than adding a new day.
    Clock clock = [day = today] { return fromLocal({day, 12, 0, 0, 0}); };
    LocalRepository repo{store, clock};
};

// A repository that has not read the list yet (the first load after start).
void history400Cold(benchmark::State& state) {
    Device device;
    // The setup is checked before timing starts; if it cannot return 400 records, the run is
    // skipped instead of timing a short list.
    if (test::runTask(device.repo.history(400)).size() != 400) {
        state.SkipWithError("the device does not hold 400 records");
        return;
    }
    for (auto _ : state) {
        // Only the repository is recreated each iteration; the filled store is shared, so setup
        // cost stays out of the loop.
        LocalRepository repo(device.store, device.clock);
        auto records = test::runTask(repo.history(400));
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(history400Cold)->Unit(benchmark::kMillisecond);

// The list read before, unchanged since (every later reload).
void history400Warm(benchmark::State& state) {
    Device device;
    (void)test::runTask(device.repo.history(400));
    for (auto _ : state) {
        auto records = test::runTask(device.repo.history(400));
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(history400Warm)->Unit(benchmark::kMillisecond);

void expensesCold(benchmark::State& state) {
    Device device;
    for (auto _ : state) {
        LocalRepository repo(device.store, device.clock);
        auto expenses = test::runTask(repo.expenses());
        benchmark::DoNotOptimize(expenses.data());
    }
}
BENCHMARK(expensesCold)->Unit(benchmark::kMillisecond);

void expensesWarm(benchmark::State& state) {
    Device device;
    (void)test::runTask(device.repo.expenses());
    for (auto _ : state) {
        auto expenses = test::runTask(device.repo.expenses());
        benchmark::DoNotOptimize(expenses.data());
    }
}
BENCHMARK(expensesWarm)->Unit(benchmark::kMillisecond);

// Replaces today's record: the whole history is checked and re-encoded.
void recordToday(benchmark::State& state) {
    Device device;
    for (auto _ : state) {
        // With the fixed clock, each iteration rewrites the same day, so the history length stays
        // at 3650.
        test::runTask(device.repo.recordToday("EUR", 50, 1500));
    }
}
BENCHMARK(recordToday)->Unit(benchmark::kMillisecond);

// What a reload asks of the repository on the first load of a day: the three
// reads, the day's record, the history again.
void firstLoadOfTheDay(benchmark::State& state) {
    for (auto _ : state) {
        // Building a Device encodes 4150 JSON entries, so it is paused out of the timing, and so
        // is its destruction below.
        state.PauseTiming();
        auto device = std::make_unique<Device>();
        state.ResumeTiming();
        auto expenses = test::runTask(device->repo.expenses());
        auto goals = test::runTask(device->repo.goals());
        auto history = test::runTask(device->repo.history(400));
        test::runTask(device->repo.recordToday("EUR", 50, 1500));
        history = test::runTask(device->repo.history(400, false));
        benchmark::DoNotOptimize(history.data());
        state.PauseTiming();
        device.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(firstLoadOfTheDay)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
