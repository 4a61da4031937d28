// The start-up floor: a blank Qt Quick window of the program's size, built
// like the program and drawn by the backend it would choose, timed to its
// first painted frame (see ui_first_frame.h).
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bench_ui_floor_window

#include <chrono>
#include <memory>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include "bench_help.h"
#include "scene_graph_backend.h"
#include "ui_first_frame.h"

int main(int argc, char* argv[]) {
    tallowick::bench::answerHelp(
        argc, argv,
        "usage: bench_ui_floor_window\n"
        "  A blank Qt Quick window of the program's size, drawn by the backend the program\n"
        "  would choose (TALLOWICK_RENDERER=gl|software forces one), timed to its first\n"
        "  painted frame. Prints first_frame_ms=... since_main_ms=... rss_mb=... and ends.\n"
        "  Needs an X server: xvfb-run -a -s \"-screen 0 1280x800x24\" bench_ui_floor_window\n");
    const auto mainStart = std::chrono::steady_clock::now();
    QGuiApplication application(argc, argv);
    // The same backend as the program would take here (TALLOWICK_RENDERER forces one).
    tallowick::host::chooseSceneGraphBackend();
    QQuickWindow window;
    window.setGeometry(40, 20, 1200, 760);
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nRectangle { anchors.fill: parent; color: \"#FFF7F2\" }", QUrl());
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem*>(component.create()));
    if (root)
        root->setParentItem(window.contentItem());
    tallowick::bench::reportFirstFrame(&window, mainStart);
    window.show();
    const int status = QGuiApplication::exec();
    root.reset();
    return status;
}
