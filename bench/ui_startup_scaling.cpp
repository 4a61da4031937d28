// The program at a given size: N expenses and ten years of daily records in
// the real store, the home screen painted, a save shown, the live page's CPU.
//   bench_ui_startup_scaling seed N      fills the store of $TALLOWICK_HOME, then ends
//   bench_ui_startup_scaling             prints the painted home frame (as ui_first_frame.h)
//   bench_ui_startup_scaling save K      ... then K saves of the last expense (the list scrolled
//                                        to it), each timed from the call to the frame that
//                                        shows it: save_ms=a,b,...
//   bench_ui_startup_scaling live S      ... then the live page for S seconds: live_cpu_pct=
// bench/ui_startup_runs.sh runs them interleaved with the floor and sums up.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <sys/resource.h>

#include "bench_help.h"
#include "common/paths.h"
#include "core/records.h"
#include "daily_records.h"
#include "data/local_repository.h"
#include "interface_file.h"
#include "kv_store/json_kv_store.h"
#include "launch.h"
#include "platform/registry.h"
#include "scene_graph_backend.h"
#include "state/data_notifier.h"
#include "ui/common/app_scope.h"
#include "ui_first_frame.h"

using namespace tallowick;

namespace {

// Writes n expenses and 3650 daily records into the default store as two JSON strings, expenses
// first, awaiting each write so the task is only ready once both are stored. For i = 5: id "e5",
// amount 5 + 185 % 400 = 190, category "Other". Amounts stay within 5..404, and n of zero or less
// stores an empty array.
QCoro::Task<void> seed(int n) {
    auto store = plugins::JsonKeyValueStore::openDefault();
    Json expenses = Json::array();
    const char* categories[] = {"Rent", "Utilities", "Subscriptions", "Insurance", "Transportation", "Other"};
    for (int i = 0; i < n; ++i) {
        Expense e;
        e.id = "e" + std::to_string(i);
        e.name = "Expense " + std::to_string(i);
        e.amount = 5 + (i * 37) % 400;
        e.category = categories[i % 6];
        e.createdDate = "2026-01-01T10:00:00.000";
        // Only every fourth expense (i = 0, 4, 8, ...) gets a renewal day, from 1 to 28: i = 4
        // gives 5 and i = 28 gives 1.
        if (i % 4 == 0)
            e.renewalDay = 1 + i % 28;
        Json map = e.toMap();
        map["id"] = e.id;
        expenses.push_back(std::move(map));
    }
    // Ten years of daily records, newest first, up to yesterday.
    const Json history = bench::dailyRecords(3650, [](int day) { return 1000 + day % 300; });
    co_await store->setString(LocalRepository::expensesKey, QString::fromStdString(expenses.dump()));
    co_await store->setString(LocalRepository::historyKey, QString::fromStdString(history.dump()));
}

// Depth-first, pre-order search that returns the first item the predicate picks, visiting children
// in childItems order. A null root gives null, and the children of an item that is not picked are
// still searched.
QQuickItem* findItem(QQuickItem* item, const std::function<bool(QQuickItem*)>& picks) {
    if (!item)
        return nullptr;
    if (picks(item))
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, picks))
            return found;
    return nullptr;
}

// A match needs isVisible(), so a hidden item of the same name is passed over and the search goes
// on to later items.
bool named(QQuickItem* item, const char* name) {
    return item->isVisible() && item->objectName() == QLatin1String(name);
}

// User plus system CPU time of the whole process, all threads, in seconds. The microseconds are
// summed before dividing: 1 s 600000 µs user and 0 s 500000 µs system give 1 + 1.1 = 2.1.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char* argv[]) {
    tallowick::bench::answerHelp(
        argc, argv,
        "usage: bench_ui_startup_scaling [seed N | save K | live S]\n"
        "  seed N   fill the store of $TALLOWICK_HOME with N expenses and ten years of\n"
        "           daily records, then end\n"
        "  (none)   print the painted home frame (first_frame_ms=... rss_mb=...)\n"
        "  save K   ... then K saves of the last expense, each timed to the frame that\n"
        "           shows it: save_ms=a,b,...\n"
        "  live S   ... then the live page for S seconds: live_cpu_pct=...\n"
        "  Needs an X server (but for seed). bench/ui_startup_runs.sh runs them interleaved.\n");
    const auto mainStart = std::chrono::steady_clock::now();
    QGuiApplication application(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    // atoi gives 0 for a missing or non-numeric count; save and live raise it to at least 1, while
    // seed with 0 stores no expenses.
    const int amount = argc > 2 ? std::atoi(argv[2]) : 0;
    // Seeding runs without launching any window and without exec, so events are pumped in 10 ms
    // slices until the coroutine is done.
    if (mode == "seed") {
        QCoro::Task<void> task = seed(amount);
        while (!task.isReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return 0;
    }

    host::chooseSceneGraphBackend();
    int status = 0;
    {
        host::Launched launched = host::launch(QString::fromUtf16(host::mainInterfaceFile));
        if (launched.windows.empty())
            return 1;
        QQuickWindow* window = launched.windows.front().get();

        // What the next frame after a synchronisation must show; checked while the scene is
        // synchronised (the GUI thread waits then), reported when that frame is swapped.
        std::function<bool()> wanted = [&] {
            // The first target is the home list; each save later replaces this with a check on its
            // tile, and it is set to null once a target has been reported.
            return findItem(window->contentItem(), [](QQuickItem* i) { return named(i, "homeList"); }) !=
                   nullptr;
        };
        // What the GUI thread does after the wanted frame: first it prints the home frame, then it
        // records each save.
        std::function<void()> then;
        // Set on the render thread during synchronisation and consumed on the same thread when the
        // frame is swapped.
        std::atomic<bool> armed{false};
        // Taken when the wanted frame is swapped, not when the GUI thread next gets to it:
        // work queued after that frame is no part of it.
        std::chrono::steady_clock::time_point swappedAt;
        double swappedSinceStart = 0;
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window,
            [&] {
                // While wanted is null (after a report and before the next save sets it),
                // synchronisations arm nothing.
                if (wanted && !armed.load() && wanted())
                    armed.store(true);
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [&] {
                // exchange(false) tests and clears in one step, so each arming reports at most one
                // swap.
                if (!armed.exchange(false))
                    return;
                swappedAt = std::chrono::steady_clock::now();
                swappedSinceStart = bench::msSinceProcessStart();
                // Queued to the window so that then runs on the GUI thread, where items and
                // application state may be touched.
                QMetaObject::invokeMethod(
                    window,
                    [&] {
                        // A frame synchronised before this call runs can arm and queue again; this
                        // check drops such later calls.
                        if (!wanted)
                            return; // already reported
                        // Cleared before then runs, so a new target that then sets through
                        // nextSave is not erased.
                        wanted = nullptr;
                        then();
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);

        std::vector<double> saves;
        std::chrono::steady_clock::time_point saveStart;
        // Each call of nextSave uses one count. For K = 2 the counts run 2 → 1 (save), 1 → 0
        // (save), 0 → -1, which prints save_ms=a,b and quits.
        int savesLeft = mode == "save" ? std::max(1, amount) : 0;
        std::function<void()> nextSave;
        nextSave = [&] {
            if (savesLeft-- <= 0) {
                std::printf("save_ms=");
                for (std::size_t i = 0; i < saves.size(); ++i)
                    std::printf(i ? ",%.1f" : "%.1f", saves[i]);
                std::printf("\n");
                std::fflush(stdout);
                QCoreApplication::quit();
                return;
            }
            // The edited expense keeps its place at the end of the list: show that end.
            if (QQuickItem* list =
                    findItem(window->contentItem(), [](QQuickItem* i) { return named(i, "homeList"); }))
                list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
            // Let the previous save's background work settle first.
            QTimer::singleShot(400, window, [&] {
                // Reads the current data on the GUI thread after the 400 ms pause.
                Reader reader = AppScope::reader();
                const AppData data = reader.read(dataProvider);
                // An empty store ends the run with status 1, which exec then returns.
                if (data.expenses.empty()) {
                    std::printf("save_ms=none (no expenses: seed first)\n");
                    QCoreApplication::exit(1);
                    return;
                }
                // Each save raises the last expense by 1, so every frame waited for shows a new
                // number: 190 becomes 191, and its tile must contain "191".
                Expense e = data.expenses.back();
                e.amount += 1;
                const QString shown = QString::fromStdString(std::to_string(int(e.amount)));
                const QString key = QString::fromStdString(e.id);
                // Captures copies, because this check outlives the timer callback that builds it.
                wanted = [window, shown, key] {
                    QQuickItem* tile = findItem(window->contentItem(), [&key](QQuickItem* i) {
                        return named(i, "expenseTile") && i->property("key").toString() == key;
                    });
                    if (qEnvironmentVariableIsSet("BENCH_DEBUG"))
                        std::fprintf(stderr, "tile %p %s\n", (void*)tile,
                                     tile ? qPrintable(tile->property("amount").toString()) : "");
                    return tile && tile->property("amount").toString().contains(shown);
                };
                then = [&] {
                    saves.push_back(std::chrono::duration<double, std::milli>(swappedAt - saveStart).count());
                    nextSave();
                };
                // Timing starts just before the save call. Its result is not awaited; the end of
                // the save is the swapped frame that shows the tile.
                saveStart = std::chrono::steady_clock::now();
                (void)reader.notifier(dataProvider).saveExpense(e);
                // Asks for a frame so that a synchronisation comes soon; later frames keep
                // checking until the tile shows the new amount.
                window->update();
            });
        };

        // Prints the times captured at the swap, not the time the GUI thread reaches this call.
        then = [&] {
            // since_main_ms counts from the start of main, while first_frame_ms comes from
            // msSinceProcessStart.
            const double sinceMain = std::chrono::duration<double, std::milli>(swappedAt - mainStart).count();
            std::printf("first_frame_ms=%.1f since_main_ms=%.1f rss_mb=%.1f\n", swappedSinceStart, sinceMain,
                        bench::residentMb());
            std::fflush(stdout);
            if (mode == "save") {
                nextSave();
            } else if (mode == "live") {
                QQuickItem* carousel =
                    findItem(window->contentItem(), [](QQuickItem* i) { return named(i, "burnCarousel"); });
                auto* pager = carousel ? carousel->property("pager").value<QQuickItem*>() : nullptr;
                if (!pager) {
                    std::printf("live_cpu_pct=none (no carousel)\n");
                    QCoreApplication::exit(1);
                    return;
                }
                // Moves the carousel to page 7, the page the screen tour calls "live".
                pager->setProperty("currentIndex", 7);
                // Waits 1500 ms before measuring, then measures for S seconds. CPU percent is used
                // / wall × 100: 0.3 s of CPU over 10 s gives 3.00, and several busy threads can
                // push it above 100.
                QTimer::singleShot(1500, window, [&, seconds = std::max(1, amount)] {
                    const double start = cpuSeconds();
                    QElapsedTimer wall;
                    wall.start();
                    // The timer is captured by value, and the copy keeps its start time.
                    QTimer::singleShot(seconds * 1000, window, [&, start, wall] {
                        const double used = cpuSeconds() - start;
                        std::printf("live_cpu_pct=%.2f rss_mb=%.1f\n",
                                    100.0 * used / (double(wall.nsecsElapsed()) / 1e9), bench::residentMb());
                        std::fflush(stdout);
                        QCoreApplication::quit();
                    });
                });
            } else {
                // With no mode, the run ends after the home frame.
                QCoreApplication::quit();
            }
        };
        status = QGuiApplication::exec();
    }
    // The registry is reset only after the launched windows' scope has ended.
    platform::registry() = {};
    return status;
}
