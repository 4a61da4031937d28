#include "launch.h"

#include <QGuiApplication>
#include <QSslSocket>
#include <QThreadPool>

#include "interface_file.h"

namespace tallowick::host {

Launched launch(const QString& interfaceFile) {
    // The cloud client's socket loads the TLS library when it is made (some 40 ms);
    // another core does that while the window's files load.
    QThreadPool::globalInstance()->start([] { (void)QSslSocket::supportsSsl(); });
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
