// Start-up of the program to the first frame that paints the home screen with
// its content (the data loaded, the cards laid out), not just the window's
// first frame: the window appears before the entry has started the state, and
// the home page shows a progress indicator until the first load ends. Prints
// the same line as ui_first_frame.h and ends. Run it in turn with the floor:
//   export TALLOWICK_HOME=$(mktemp -d)
//   xvfb-run -a -s "-screen 0 1280x800x24" sh -c 'for i in 1 2 3 4 5; do
//     build/bench/bench_ui_startup_home_painted; build/bench/bench_ui_floor_window; done'

#include <atomic>
#include <chrono>
#include <cstdio>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>

#include "bench_help.h"
#include "interface_file.h"
#include "launch.h"
#include "platform/registry.h"
#include "scene_graph_backend.h"
#include "ui_first_frame.h"

namespace {

// The home page's list: it exists once the data has loaded.
bool homeShown(QQuickItem* item) {
    if (!item || !item->isVisible())
        return false;
    if (item->objectName() == QStringLiteral("homeList"))
        return true;
    for (QQuickItem* child : item->childItems())
        if (homeShown(child))
            return true;
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    tallowick::bench::answerHelp(
        argc, argv,
        "usage: bench_ui_startup_home_painted\n"
        "  The program's launch timed to the first frame that paints the home screen with\n"
        "  its content (data loaded, cards laid out), on the store of $TALLOWICK_HOME.\n"
        "  Prints first_frame_ms=... since_main_ms=... rss_mb=... and ends. Needs an X server.\n");
    const auto mainStart = std::chrono::steady_clock::now();
    QGuiApplication application(argc, argv);
    tallowick::host::chooseSceneGraphBackend();
    int status = 0;
    {
        tallowick::host::Launched launched =
            tallowick::host::launch(QString::fromUtf16(tallowick::host::mainInterfaceFile));
        if (launched.windows.empty())
            return 1;
        QQuickWindow* window = launched.windows.front().get();

        // The scene is looked at while it is synchronised (the GUI thread waits
        // then); the first frame swapped after a sync that had the list is the
        // one reported. Both signals come from the thread that renders.
        std::atomic<bool> armed{false};
        std::atomic<bool> reported{false};
        QObject::connect(
            window, &QQuickWindow::beforeSynchronizing, window,
            [&] {
                if (!armed.load() && homeShown(window->contentItem()))
                    armed.store(true);
            },
            Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [&] {
                if (!armed.load() || reported.exchange(true))
                    return;
                const double sinceMain =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mainStart)
                        .count();
                std::printf("first_frame_ms=%.1f since_main_ms=%.1f rss_mb=%.1f\n",
                            tallowick::bench::msSinceProcessStart(), sinceMain,
                            tallowick::bench::residentMb());
                std::fflush(stdout);
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        status = QGuiApplication::exec();
    }
    tallowick::platform::registry() = {};
    return status;
}
