#include "launch.h"

#include <memory>

#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include "cloud/cloud_client.h"
#include "interface_file.h"
#include "platform/registry.h"
#include "state/data_notifier.h"
#include "ui/common/app_scope.h"

namespace tallowick::host {

namespace {

// Whether the application has started and its first data load has ended.
bool dataShown() {
    return AppScope::isSet() && !AppScope::reader().notifier(dataProvider).state().loading;
}

// The cloud client's socket loads the TLS library when it is made (some 40 ms and 4 MiB):
// the first frame that shows the user's data needs neither, so the client holds its
// connection until that frame has shown (or something waits for the service).
void openCloudAfterFirstFrame(MainWindow& window) {
    auto* cloud = dynamic_cast<plugins::cloudclient::CloudClient*>(platform::registry().cloudApp.get());
    if (!cloud)
        return;
    const QPointer<plugins::cloudclient::CloudClient> target(cloud);
    const auto release = [target] {
        if (target)
            target->releaseConnection();
    };
    auto frames = std::make_shared<QMetaObject::Connection>();
    *frames = QObject::connect(&window, &QQuickWindow::frameSwapped, cloud, [frames, release, cloud] {
        if (!*frames || !dataShown())
            return;
        QObject::disconnect(*frames);
        *frames = {};
        // From the event loop: whatever else follows this frame goes first.
        QMetaObject::invokeMethod(cloud, release, Qt::QueuedConnection);
    });
    // A window that is never exposed paints no frame.
    QTimer::singleShot(cloudConnectionWait, cloud, release);
}

} // namespace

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
        openCloudAfterFirstFrame(*window);
        if (w.visibleAtLaunch)
            window->show();
        launched.windows.push_back(std::move(window));
    }
    return launched;
}

} // namespace tallowick::host
