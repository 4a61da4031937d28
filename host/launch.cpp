#include "launch.h"

#include <QGuiApplication>

#include "interface_file.h"

namespace tallowick::host {

Launched launch(const QString& interfaceFile) {
    const InterfaceDescription description = readInterfaceFile(interfaceFile);
    Launched launched;
    if (description.delegateClass == u"AppDelegate") {
        launched.delegate = std::make_unique<AppDelegate>();
        QGuiApplication::setQuitOnLastWindowClosed(
            launched.delegate->applicationShouldTerminateAfterLastWindowClosed());
    }
    for (const WindowDescription& w : description.windows) {
        if (w.className != u"MainWindow")
            continue;
        auto window = std::make_unique<MainWindow>(w.frame, Qt::Window);
        window->setTitle(w.title);
        window->setMinimumSize(w.minimumSize);
        window->awakeFromNib();
        if (w.visibleAtLaunch)
            window->show();
        launched.windows.push_back(std::move(window));
    }
    return launched;
}

} // namespace tallowick::host
