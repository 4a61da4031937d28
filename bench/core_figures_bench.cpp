/*
 * Times monthlyBurn over ten years of daily records and the money formatter under three language
 * and symbol pairs. Inputs are built once before each timed loop, and each result goes through
 * DoNotOptimize so the call is not dropped.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "core/insights.h"
#include "core/money.h"

using namespace tallowick;
using namespace std::chrono;

namespace {

// Ten years of one record a day, ending today.
void monthlyBurnTenYears(benchmark::State& state) {
    const Date today = 2026y / 3 / 15d;
    std::vector<BurnRecord> history;
    // i runs from 3649 down to 0, which gives 3650 records, oldest first, ending with today. The
    // daily amount cycles through 50 to 66 because i % 17 stays in 0..16.
    for (int i = 3649; i >= 0; --i) {
        double daily = 50.0 + (i % 17);
        history.push_back(BurnRecord{dateKey(addDays(today, -i)), daily, daily * 30, "USD"});
    }
    const LocalDateTime now{today, 12, 0, 0, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(monthlyBurn(history, now));
    }
}
BENCHMARK(monthlyBurnTenYears)->Unit(benchmark::kMicrosecond);

void moneyCall(benchmark::State& state, const char* lang, const char* symbol) {
    // setCurrentLang changes state that later benchmarks in the same run read, so the previous
    // language is restored once the loop ends.
    const std::string saved = currentLang();
    setCurrentLang(lang);
    // 0.125 and 99.995 sit halfway between two-decimal values, so they exercise rounding; 3000.0 /
    // 30 is exactly 100.
    const double amounts[] = {1234567.891, 0.125, 42.0, 99.995, 3000.0 / 30};
    std::size_t i = 0;
    for (auto _ : state) {
        // i++ % 5 cycles through the five amounts in turn, so no single value dominates the
        // timing.
        benchmark::DoNotOptimize(money(symbol, amounts[i++ % 5]));
    }
    setCurrentLang(saved);
}
BENCHMARK_CAPTURE(moneyCall, english, "en", "$")->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(moneyCall, french, "fr", "$")->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(moneyCall, frenchZeroDecimals, "fr", "FCFA")->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
