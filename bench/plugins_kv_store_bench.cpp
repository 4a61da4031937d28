// The cost of a set on the calling thread; the file is written in the background.
// Target: 2 µs or less per set.

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include "kv_store/json_kv_store.h"

namespace {

using tallowick::plugins::JsonKeyValueStore;

void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "bench_plugins_kv_store_bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
}

// A store shaped like the application's: three large lists and a few settings.
void fill(JsonKeyValueStore& store) {
    store.setString(QStringLiteral("db_history"), QString(400 * 1024, u'h'));
    store.setString(QStringLiteral("db_expenses"), QString(60 * 1024, u'e'));
    store.setString(QStringLiteral("db_goals"), QString(4 * 1024, u'g'));
    for (int i = 0; i < 20; ++i)
        store.setInt(QStringLiteral("notif_setting_%1").arg(i), i);
    store.setString(QStringLiteral("currency"), QStringLiteral("EUR"));
    store.setString(QStringLiteral("lang"), QStringLiteral("fr"));
}

// Lets the writes run and the tasks complete, outside the measured time.
void settle(benchmark::State& state, QEventLoop& loop) {
    state.PauseTiming();
    loop.processEvents(QEventLoop::AllEvents);
    state.ResumeTiming();
}

void BM_SetInt(benchmark::State& state) {
    ensureApplication();
    QTemporaryDir dir;
    QEventLoop loop;
    {
        JsonKeyValueStore store(dir.path());
        fill(store);
        qint64 i = 0;
        for (auto _ : state) {
            store.setInt(QStringLiteral("theme"), ++i);
            if ((i & 1023) == 0)
                settle(state, loop);
        }
    }
}
BENCHMARK(BM_SetInt);

void BM_SetDouble(benchmark::State& state) {
    ensureApplication();
    QTemporaryDir dir;
    QEventLoop loop;
    {
        JsonKeyValueStore store(dir.path());
        fill(store);
        qint64 i = 0;
        for (auto _ : state) {
            store.setDouble(QStringLiteral("savings_balance"), static_cast<double>(++i) * 0.5);
            if ((i & 1023) == 0)
                settle(state, loop);
        }
    }
}
BENCHMARK(BM_SetDouble);

// A list written back whole, as the repository does: the text is built by the
// caller, the set takes it without copying.
void BM_SetLargeString(benchmark::State& state) {
    ensureApplication();
    QTemporaryDir dir;
    QEventLoop loop;
    const QString list(400 * 1024, u'x');
    {
        JsonKeyValueStore store(dir.path());
        fill(store);
        qint64 i = 0;
        for (auto _ : state) {
            store.setString(QStringLiteral("db_history"), list);
            if ((++i & 1023) == 0)
                settle(state, loop);
        }
    }
}
BENCHMARK(BM_SetLargeString);

// Everything the calling thread does for a set, including dispatching the
// writes and completing the tasks from its event loop.
void BM_SetIntWithEventLoop(benchmark::State& state) {
    ensureApplication();
    QTemporaryDir dir;
    QEventLoop loop;
    {
        JsonKeyValueStore store(dir.path());
        fill(store);
        qint64 i = 0;
        for (auto _ : state) {
            store.setInt(QStringLiteral("theme"), ++i);
            if ((i & 1023) == 0)
                loop.processEvents(QEventLoop::AllEvents);
        }
    }
}
BENCHMARK(BM_SetIntWithEventLoop);

} // namespace

BENCHMARK_MAIN();
