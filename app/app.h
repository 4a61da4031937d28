#pragma once
// The root view's state: it applies the settings' theme mode and language to
// the root item, opens the routes of tapped notifications, home-screen
// widgets and quick actions, and refreshes the outside world each time the
// application returns to the foreground.

#include <array>

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <qcoro/qcorotask.h>

#include "services/route_holder.h"
#include "state/container.h"

class QJSEngine;
class QQmlEngine;

namespace tallowick {

// Whether the entry has put the state container in place, so that the views
// that read it may be created.
class AppStart : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool started READ started NOTIFY startedChanged)

  public:
    static AppStart& instance();
    static AppStart* create(QQmlEngine* engine, QJSEngine* scriptEngine);

    bool started() const { return started_; }
    void setStarted(bool started);

  signals:
    void startedChanged();

  private:
    AppStart() = default;

    bool started_ = false;
};

class TallowickAppState : public QObject {
    Q_OBJECT

  public:
    // Runs initState, then the first build. Lives as long as the root item.
    TallowickAppState(Reader reader, QQuickItem* root);
    // dispose: the lifecycle observer and the three listeners go.
    ~TallowickAppState() override;

    // The notification, home-widget and quick-action holders, in that order.
    static const std::array<RouteHolder*, 3>& sources();

    // Clears each holder that holds a route beginning with "/" and, unless it
    // is "/", pushes it; holders are taken in list order.
    void openTapped();

    // Only a return to the foreground does something: the ads' resume, then
    // the outside sync.
    void didChangeAppLifecycleState(Qt::ApplicationState state);

  private:
    void initState();
    void build();
    void onApplicationStateChanged(Qt::ApplicationState state);
    static QCoro::Task<void> openAfter(QPointer<TallowickAppState> self, QCoro::Task<void> init);

    Reader reader_;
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
