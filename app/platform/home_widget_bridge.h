#pragma once
// Bridge to the home-screen widget: shared storage of keyed values, widget
// updates, and the links a widget tap sends back.

#include <functional>
#include <optional>

#include <QString>
#include <QUrl>
#include <QVariant>

#include <qcoro/qcorotask.h>

namespace tallowick::platform {

class HomeWidgetBridge {
  public:
    virtual ~HomeWidgetBridge() = default;
    virtual QCoro::Task<void> setAppGroupId(QString groupId) = 0;
    virtual QCoro::Task<std::optional<QUrl>> initiallyLaunchedFromWidget() = 0;
    // Later widget taps; the handler lives as long as the bridge.
    virtual void onWidgetClicked(std::function<void(std::optional<QUrl>)> handler) = 0;
    // value holds a bool, a QString, an integer or a double.
    virtual QCoro::Task<void> saveWidgetData(QString key, QVariant value) = 0;
    virtual QCoro::Task<void> updateWidget(QString kindName) = 0;
};

} // namespace tallowick::platform
