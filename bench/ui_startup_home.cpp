// Start-up of the program itself: the interface file's window with the home
// screen, exactly as Tallowick launches it, timed to its first painted frame
// (see ui_first_frame.h). Run it in turn with the floor under one X server:
//   export TALLOWICK_HOME=$(mktemp -d)
//   xvfb-run -a -s "-screen 0 1280x800x24" sh -c 'for i in 1 2 3 4 5; do
//     build/bench/bench_ui_startup_home; build/bench/bench_ui_floor_window; done'

#include <chrono>

#include <QGuiApplication>

#include "bench_help.h"
#include "interface_file.h"
#include "launch.h"
#include "platform/registry.h"
#include "scene_graph_backend.h"
#include "ui_first_frame.h"

int main(int argc, char* argv[]) {
    tallowick::bench::answerHelp(
        argc, argv,
        "usage: bench_ui_startup_home\n"
        "  The program's own launch (the interface file's window with the home screen),\n"
        "  timed to its first painted frame, on the store of $TALLOWICK_HOME. Prints\n"
        "  first_frame_ms=... since_main_ms=... rss_mb=... and ends. Needs an X server.\n");
    const auto mainStart = std::chrono::steady_clock::now();
    QGuiApplication application(argc, argv);
    tallowick::host::chooseSceneGraphBackend();
    int status = 0;
    {
        tallowick::host::Launched launched =
            tallowick::host::launch(QString::fromUtf16(tallowick::host::mainInterfaceFile));
        if (launched.windows.empty())
            return 1;
        tallowick::bench::reportFirstFrame(launched.windows.front().get(), mainStart);
        status = QGuiApplication::exec();
    }
    tallowick::platform::registry() = {};
    return status;
}
