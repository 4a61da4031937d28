#pragma once
// The application's entry. The host calls it once its window is awake and the
// platform plugins are in the registry, from the event loop, with the engine
// that runs the views and the root view (TallowickApp) it has put in the window.
// The host does not wait for it.

#include <QString>

#include <qcoro/qcorotask.h>

class QQmlEngine;
class QQuickItem;

namespace tallowick {

QCoro::Task<void> appMain(QQmlEngine* engine, QQuickItem* root);

// The application's own panel for a text to share, for platforms without a share
// sheet; completes when the panel has closed.
QCoro::Task<void> presentShareText(QString text);

} // namespace tallowick
