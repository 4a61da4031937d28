/*
 * Times buildNotes and widgetSnapshot on 150 expenses and a year of daily records. Both use a
 * French Translator, a fixed moment on 2026-03-15, a budget of 2500 and the "€" symbol. Data
 * builds the inputs once, before each timed loop.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/dates.h"
#include "services/home_widgets.h"
#include "services/reminder_plan.h"

using namespace tallowick;

namespace {

constexpr int expenseCount = 150;
constexpr int dayCount = 365;

const Date today = std::chrono::year(2026) / std::chrono::March / 15;
const LocalDateTime now{today, 12, 30, 15, 250000};

// 150 expenses that all renew, and a year of daily burn records.
struct Data {
    std::vector<Expense> expenses;
    std::vector<BurnRecord> history;

    Data() {
        for (int i = 0; i < expenseCount; ++i) {
            Expense e;
            e.id = std::to_string(i);
            e.name = "Subscription " + std::to_string(i);
            e.amount = 5.0 + i % 40;
            // Renewal days range from 1 to 31, so some fall on days 29 to 31, which not every
            // month has.
            e.renewalDay = 1 + i % 31;
            expenses.push_back(std::move(e));
        }
        // The history ends with today; at i = 0 the daily amount is 45.5 and the monthly total is
        // 1365.
        for (int i = dayCount - 1; i >= 0; --i) {
            const double daily = 45.5 + i % 13;
            history.push_back(BurnRecord{dateKey(addDays(today, -i)), daily, daily * 30, "EUR"});
        }
    }
};

void buildNotesAllOn(benchmark::State& state) {
    const Data data;
    // copyWith sets evening on and leaves the other fields at their ReminderSettings defaults.
    const ReminderSettings settings = ReminderSettings{}.copyWith({.evening = true});
    const Translator t("fr");
    for (auto _ : state) {
        std::vector<Note> notes =
            buildNotes(data.expenses, data.history, "fr", now, settings, 2500.0, "€", t);
        benchmark::DoNotOptimize(notes.data());
    }
}
BENCHMARK(buildNotesAllOn)->Unit(benchmark::kMicrosecond);

void widgetSnapshotOf(benchmark::State& state) {
    const Data data;
    const Translator t("fr");
    for (auto _ : state) {
        WidgetSnapshot snapshot = widgetSnapshot(data.expenses, data.history, now, 2500.0, "€", t);
        benchmark::DoNotOptimize(snapshot.data());
    }
}
BENCHMARK(widgetSnapshotOf)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
