// The toolkit floor: the least program that uses what the program must use.
// An ApplicationWindow of the program's size in the Material style (chosen by
// the program's own qtquickcontrols2.conf), the program's font set-up (the
// icon font rule), one Label and one Button drawn with the icon font, built
// like the program and drawn by the backend it would choose, timed to its
// first painted frame (see ui_first_frame.h).
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bench_ui_toolkit_floor

#include <chrono>
#include <cstdio>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "bench_help.h"
#include "icon_font.h"
#include "scene_graph_backend.h"
#include "ui_first_frame.h"

namespace {

constexpr char kView[] = R"(import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    x: 40
    y: 20
    width: 1200
    height: 760
    title: "Tallowick"
    Material.theme: Material.Dark
    Material.background: "#0A0B10"

    Column {
        anchors.centerIn: parent
        spacing: 16

        Label {
            text: "Tallowick"
            font.pixelSize: 22
        }
        Button {
            text: "settings"
            font.family: "Material Icons"
            font.pixelSize: 24
            font.capitalization: Font.MixedCase
        }
    }
}
)";

} // namespace

int main(int argc, char* argv[]) {
    tallowick::bench::answerHelp(
        argc, argv,
        "usage: bench_ui_toolkit_floor\n"
        "  The toolkit floor: a Material ApplicationWindow of the program's size with the\n"
        "  program's font set-up, one Label and one Button, drawn by the backend the program\n"
        "  would choose (TALLOWICK_RENDERER=gl|software forces one), timed to its first\n"
        "  painted frame. Prints first_frame_ms=... since_main_ms=... rss_mb=... and ends.\n"
        "  Needs an X server: xvfb-run -a -s \"-screen 0 1280x800x24\" bench_ui_toolkit_floor\n");
    const auto mainStart = std::chrono::steady_clock::now();
    QGuiApplication application(argc, argv);
    // The same backend as the program would take here (TALLOWICK_RENDERER forces one).
    tallowick::host::chooseSceneGraphBackend();
    QQmlEngine engine;
    // As the program does before the first text is laid out.
    tallowick::host::useIconFontFile();
    QQmlComponent component(&engine);
    component.setData(kView, QUrl(QStringLiteral("qrc:/ToolkitFloor.qml")));
    QObject* made = component.create();
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        for (const QQmlError& error : component.errors())
            std::fprintf(stderr, "%s\n", qPrintable(error.toString()));
        delete made;
        return 1;
    }
    tallowick::bench::reportFirstFrame(window, mainStart);
    window->show();
    const int status = QGuiApplication::exec();
    delete window;
    return status;
}
