#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <QCoreApplication>

#include "core/records.h"
#include "data/local_repository.h"
#include "l10n/translations.h"
#include "state/container.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/settings.h"
#include "support/memory_kv_store.h"
#include "support/state_fakes.h"
#include "ui/carousel/carousel_figures.h"
#include "ui/carousel/timed_page_view_models.h"
#include "ui/common/app_scope.h"

using namespace tallowick;
using namespace std::chrono_literals;

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The figure and the texts of one tick, as the timer runs it ten times a second, with the change
// signal that follows.
void liveViewUpdate(benchmark::State& state) {
    application();
    auto prefs = std::make_shared<test::MemoryKvStore>();
    Expense rent;
    rent.id = "rent";
    rent.name = "Rent";
    rent.amount = 30000; // every tick then changes the figure: each one emits
    Json list = Json::array({rent.toMap()});
    list[0]["id"] = rent.id;
    prefs->put(LocalRepository::expensesKey, QString::fromStdString(list.dump()));
    test::SettableClock clock(std::chrono::system_clock::now());
    ProviderContainer container(
        {overrideWithValue(prefsProvider, std::shared_ptr<platform::KeyValueStore>(prefs)),
         overrideWithValue(clockProvider, clock.clock())});
    AppScope::set(&container);
    (void)container.read(dataProvider);
    QCoreApplication::processEvents();
    {
        ui::LiveViewModel vm;
        vm.setTickInterval(3'600'000); // the benchmark drives the ticks itself
        for (auto _ : state) {
            clock.advance(100ms);
            vm.tick();
            benchmark::DoNotOptimize(vm.figures().amount);
        }
    }
    AppScope::set(nullptr);
}
BENCHMARK(liveViewUpdate)->Unit(benchmark::kMicrosecond);

// The same figure and texts without the view model around them.
void liveFigures(benchmark::State& state) {
    const Translator t("fr");
    const auto start = std::chrono::system_clock::now();
    auto now = start;
    for (auto _ : state) {
        now += 100ms;
        benchmark::DoNotOptimize(ui::liveFigures(1234.56, "€", t, start, now));
    }
}
BENCHMARK(liveFigures)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
