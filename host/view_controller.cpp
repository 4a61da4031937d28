#include "view_controller.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlComponent>

#include "main.h"

namespace tallowick::host {

ViewController::ViewController() {
    // Installed next to the program, or in the build tree.
    const QString programDir = QCoreApplication::applicationDirPath();
    engine_.addImportPath(QStringLiteral(TALLOWICK_QML_IMPORT_DIR));
    engine_.addImportPath(programDir);
    engine_.addImportPath(QDir(programDir).filePath(QStringLiteral("qml")));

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
