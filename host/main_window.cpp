#include "main_window.h"

#include "platform/registry.h"
#include "register_plugins.h"

namespace tallowick::host {

MainWindow::MainWindow(const QRect& contentRect, Qt::WindowFlags style) {
    setGeometry(contentRect);
    setFlags(style);
}

MainWindow::~MainWindow() {
    // The root view leaves the window before the window goes.
    controller_.reset();
}

void MainWindow::awakeFromNib() {
    // The plugins are made while the root view's files load; the root does not use them.
    controller_ = std::make_unique<ViewController>(QUrl(QStringLiteral("qrc:/App/TallowickApp.qml")),
                                                   [] { registerGeneratedPlugins(platform::registry()); });
    const QRect frame = geometry();
    setContentViewController(controller_.get());
    // The window keeps the frame of the interface file, whatever its content asks for.
    setGeometry(frame);
    // The content has that size from now on, not only once the window system has told the
    // window its size: pages made before then lay out once, at the size they are shown at.
    contentItem()->setSize(frame.size());
    // The base window's own wake-up: its native window comes into being.
    create();
}

void MainWindow::setContentViewController(ViewController* controller) {
    if (QQuickItem* view = controller->view())
        view->setParentItem(contentItem());
}

} // namespace tallowick::host
