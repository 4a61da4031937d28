// The program Tallowick: its interface file's window, then the application loop.

#include <cstdio>
#include <exception>

#include <QGuiApplication>
#include <QIcon>

#include "common/paths.h"
#include "interface_file.h"
#include "launch.h"
#include "platform/registry.h"
#include "quit_signals.h"
#include "scene_graph_backend.h"
#include "single_instance.h"
#include "startup_error.h"
#include "view_controller.h"

int main(int argc, char* argv[]) {
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Tallowick"));
    QGuiApplication::setApplicationVersion(QStringLiteral(TALLOWICK_VERSION));
    // The desktop entry's id: the window manager matches the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("app.tallowick.Tallowick"));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/host/app.tallowick.Tallowick.svg")));
    // A logout, a stop or a lost terminal ends the loop as closing the window does.
    const tallowick::host::QuitOnSignals quitOnSignals;
    // Before any store opens: a second program on the same home shows the first one.
    const tallowick::host::SingleInstance instance(tallowick::plugins::configDir());
    if (instance.otherIsRunning()) {
        if (instance.showOther())
            return 0;
        tallowick::host::showStartupError(
            tallowick::host::notAnsweringTexts(instance.lockPath(), instance.otherProcess()));
        return 1;
    }
    tallowick::host::chooseSceneGraphBackend();
    int status = 0;
    {
        tallowick::host::Launched launched;
        try {
            launched = tallowick::host::launch(QString::fromUtf16(tallowick::host::mainInterfaceFile));
        } catch (const tallowick::host::InterfaceLoadError& error) {
            std::fprintf(stderr, "Tallowick: the interface could not be loaded:\n%s\n", error.what());
            tallowick::host::showStartupError(
                tallowick::host::interfaceErrorTexts(QString::fromUtf8(error.what())));
            status = 1;
        } catch (const std::exception& error) {
            // Without its settings store the program cannot run.
            std::fprintf(stderr, "Tallowick: %s\n", error.what());
            tallowick::host::showStartupError(QString::fromUtf8(error.what()));
            status = 1;
        }
        // A damaged settings file was kept aside: the user hears of it here, not in a log.
        const auto notice = status == 0 ? tallowick::host::keptAsideNotice() : nullptr;
        const auto cacheNotices = status == 0 ? tallowick::host::cloudCacheNotices() : nullptr;
        if (status == 0 && !quitOnSignals.requested())
            status = QGuiApplication::exec();
    }
    // The plugins end with the loop, while the application object still exists.
    tallowick::platform::registry() = {};
    return status;
}
