#pragma once
// The root view's state: it applies the settings' theme mode and language to
// the root item, opens the routes of tapped notifications, home-screen
// widgets and quick actions, and refreshes the outside world each time the
// application returns to the foreground.

#include <array>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "services/app_services.h"
#include "services/route_holder.h"
#include "state/container.h"

namespace tallowick {

namespace ui {
class Theme;
}

// Whether the entry has put the state container in place, so that the views
// that read it may be created. Each QML engine has its own (ui/common/engine_singleton.h).
class AppStart : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

  public:
    explicit AppStart(QObject* parent = nullptr) : QObject(parent) {}

    bool started() const { return started_; }
    void setStarted(bool started);

  signals:
    void startedChanged();

  private:
    bool started_ = false;
};

class TallowickAppState : public QObject {
    Q_OBJECT

  public:
    // Runs initState, then the first build with the theme of the root's views. Lives as long as
    // the root item; the state's services and router serve it.
    TallowickAppState(Reader reader, ui::Theme& theme, QQuickItem* root);
    // dispose: the lifecycle observer and the three listeners go.
    ~TallowickAppState() override;

    // The notification, home-widget and quick-action holders of the state's services, in that order.
    const std::array<RouteHolder*, 3>& sources() const { return sources_; }

    // Clears each holder that holds a route beginning with "/" and, unless it
    // is "/", pushes it; holders are taken in list order.
    void openTapped();

    // Only a return to the foreground does something: the ads' resume, then
    // the outside sync.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

  private:
    void initState();
    void build(ui::Theme& theme);
    void onApplicationStateChanged(Qt::ApplicationState state);
    static QCoro::Task<void> openAfter(QPointer<TallowickAppState> self, QCoro::Task<void> init);

    Reader reader_;
    // Held for as long as the holders below are listened to.
    std::shared_ptr<AppServices> services_;
    std::array<RouteHolder*, 3> sources_;
    QPointer<QQuickItem> root_;
    ProviderSubscription settings_;
    ProviderSubscription profileSync_;
    std::array<QMetaObject::Connection, 3> listeners_;
    QMetaObject::Connection lifecycle_;
    bool wasActive_ = false;
    bool opening_ = false;
    bool openAgain_ = false;
};

} // namespace tallowick
