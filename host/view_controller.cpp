#include "view_controller.h"

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlError>
#include <QStringList>

#include "icon_font.h"
#include "main.h"

namespace tallowick::host {

ViewController::ViewController(const QUrl& rootUrl, const std::function<void()>& whileLoading) {
    // The module "App" travels inside libApp.so (qrc:/App), installed or not.
    engine_.addImportPath(QStringLiteral("qrc:/"));
    // Before the first text is laid out, so that the font list is built once.
    useIconFontFile();

    // Loading the style's plugins and types takes the loader thread a good part of the
    // start; the caller's work runs meanwhile instead of after it.
    QQmlComponent root(&engine_);
    root.loadUrl(rootUrl, QQmlComponent::Asynchronous);
    if (whileLoading)
        whileLoading();
    // Only the loader's own events: no input and no socket reaches a window not yet made.
    while (root.isLoading())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::ExcludeSocketNotifiers | QEventLoop::WaitForMoreEvents);
    QObject* made = root.create();
    view_.reset(qobject_cast<QQuickItem*>(made));
    if (!view_) {
        delete made;
        QStringList lines;
        for (const QQmlError& error : root.errors())
            lines << error.toString();
        if (lines.isEmpty())
            lines << rootUrl.toString() + QStringLiteral(": the root is not a visual item");
        throw InterfaceLoadError(lines.join(u'\n').toStdString());
    }

    // The engine runs the entry after the host has finished waking.
    QMetaObject::invokeMethod(
        this, [this] { (void)appMain(&engine_, view_.get()); }, Qt::QueuedConnection);
}

ViewController::~ViewController() {
    // The views go before the engine that runs them.
    view_.reset();
}

} // namespace tallowick::host
