#pragma once
// A private session bus for the notification tests, and a small notification
// server of our own that records what it is asked to show.

#include <functional>
#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

namespace notiftest {

// dbus-daemon on a socket in a temporary folder, with no service files, so
// that nothing but the test's own server can answer.
class PrivateBus {
  public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return !address_.isEmpty(); }
    // A new connection under a name of its own.
    QDBusConnection connect(const QString& name) const;

  private:
    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

class NotificationServer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

  public:
    struct Shown {
        uint id = 0;
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        int expireTimeout = 0;
        QVariantMap hints;
    };

    // With claimName false the object is exported without owning the
    // service name: an impostor on the same bus.
    NotificationServer(QDBusConnection bus, QStringList capabilities, bool claimName = true);
    ~NotificationServer() override;

    bool registered() const { return registered_; }
    const std::vector<Shown>& shown() const { return shown_; }
    const std::vector<uint>& closed() const { return closed_; }
    void click(uint id, const QString& actionKey = QStringLiteral("default")) {
        Q_EMIT ActionInvoked(id, actionKey);
    }

  public Q_SLOTS:
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int expireTimeout);
    QStringList GetCapabilities();
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion);
    void CloseNotification(uint id);

  Q_SIGNALS:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

  private:
    QDBusConnection bus_;
    QStringList capabilities_;
    bool claimName_;
    bool registered_ = false;
    uint nextId_ = 1;
    std::vector<Shown> shown_;
    std::vector<uint> closed_;
};

// Runs the event loop until `done` holds; false if it still does not after a
// bound that only turns a hang into a failure.
bool waitUntil(const std::function<bool()>& done);

} // namespace notiftest
