// The history screen's derived content and one paint's layout for ten years of daily records.

#include <chrono>
#include <vector>

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include "core/dates.h"
#include "core/records.h"
#include "l10n/translations.h"
#include "ui/common/theme.h"
#include "ui/history/history_content.h"
#include "ui/history/history_painters.h"

namespace {

using namespace tallowick;

// A fixed day keeps the records, and so the timings, the same whichever day the benchmark runs.
const Date today = std::chrono::year(2026) / std::chrono::month(3) / std::chrono::day(10);

// 3,650 daily records, newest first, and a few dated after today.
std::vector<BurnRecord> tenYears() {
    std::vector<BurnRecord> history;
    // Starting at -20 adds 20 records after today. In C++, i % 7 is negative for negative i (for
    // example, -3 gives -3), so daily amounts range from 4 to 16. The loop yields 3670 records in
    // all.
    for (int i = -20; i < 3650; ++i)
        history.push_back({dateKey(addDays(today, -i)), 10.0 + i % 7, 300, "USD"});
    return history;
}

LocalDateTime noon() {
    LocalDateTime t;
    t.date = today;
    t.hour = 12;
    return t;
}

void HistoryContentOfTenYears(benchmark::State& state) {
    const std::vector<BurnRecord> history = tenYears();
    const Translator t("en");
    for (auto _ : state)
        benchmark::DoNotOptimize(ui::historyContent(history, noon(), t, "en", QStringLiteral("$")));
}
BENCHMARK(HistoryContentOfTenYears)->Unit(benchmark::kMicrosecond);

// What one frame of scrolling lays out: the bars near a 524-wide view of a 121-month canvas.
void BarsLayoutOfOneFrame(benchmark::State& state) {
    // Laying out text needs a QGuiApplication. It is created once per process and uses the
    // offscreen platform unless QT_QPA_PLATFORM is already set, so it runs without a display. argc
    // and argv are static because Qt requires them to stay valid for the application's lifetime.
    if (QCoreApplication::instance() == nullptr) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        new QGuiApplication(argc, argv);
    }
    // The content and scale are computed once, outside the loop, so only the layout call is timed.
    const ui::HistoryContent content =
        ui::historyContent(tenYears(), noon(), Translator("en"), "en", QStringLiteral("$"));
    const ui::TextStyle style = ui::buildTheme(ui::Brightness::Dark).labelSmall;
    const QSizeF canvas(content.chart.canvasWidth(576), 220);
    const ui::ChartScale scale = content.chart.scale();
    for (auto _ : state) {
        // The last two arguments bound the laid-out range to the final 524 units of the canvas
        // width.
        benchmark::DoNotOptimize(ui::HistoryBarsPainter::layOut(content.chart.bars, scale,
                                                                content.chart.symbol, style, canvas,
                                                                canvas.width() - 524, canvas.width()));
    }
}
BENCHMARK(BarsLayoutOfOneFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
