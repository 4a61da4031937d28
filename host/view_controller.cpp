#include "view_controller.h"

#include <QCoreApplication>
#include <QQmlComponent>

#include "main.h"

namespace tallowick::host {

ViewController::ViewController() {
    // The module "App" travels inside libApp.so (qrc:/App), installed or not.
    engine_.addImportPath(QStringLiteral("qrc:/"));

    QQmlComponent root(&engine_, QUrl(QStringLiteral("qrc:/App/TallowickApp.qml")));
    view_.reset(qobject_cast<QQuickItem*>(root.create()));

    // The engine runs the entry after the host has finished waking.
    QMetaObject::invokeMethod(
        this, [this] { (void)appMain(&engine_, view_.get()); }, Qt::QueuedConnection);
}

ViewController::~ViewController() {
    // The views go before the engine that runs them.
    view_.reset();
}

} // namespace tallowick::host
