#pragma once
// Local notifications on the desktop. The schedule lives in a file under the
// data directory, so it outlives the program; while the program runs, each due
// note is shown through the session's notification service
// (org.freedesktop.Notifications) and repeating notes are re-armed.

#include <map>
#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QFuture>
#include <QLockFile>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include "core/dates.h"
#include "notifications/schedule_file.h"
#include "platform/local_notifications.h"

namespace tallowick::plugins {

class DesktopNotifications : public QObject, public platform::LocalNotifications {
    Q_OBJECT

  public:
    // An empty schedule file means dataDir()/notifications.json; an empty clock
    // means the system clock. A schedule file that cannot be read as one (a
    // link, a FIFO, damaged text) is kept aside as "<file>.damaged-<UTC time>". A disconnected bus keeps
    // scheduling working and shows nothing.
    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QString scheduleFile = {}, Clock clock = {});
    ~DesktopNotifications() override;

    QCoro::Task<void> initialize(std::function<void(QString payload)> onTap) override;
    // The desktop cannot launch the program from a notification.
    QCoro::Task<std::optional<QString>> launchPayload() override;
    // Granted when a notification service answers on the bus.
    QCoro::Task<std::optional<bool>> requestPermission(bool alert, bool sound) override;
    QCoro::Task<void> cancelAll() override;
    QCoro::Task<void> schedule(platform::ScheduledNotification notification) override;

    // Shows every note due now, drops the shown one-shot notes and re-arms the
    // repeating ones. The timer runs it; the task ends once the service has
    // answered for each note shown. Does nothing before initialize.
    [[nodiscard]] QCoro::Task<void> processDue();

  private Q_SLOTS:
    void onActionInvoked(uint id, const QString& actionKey);
    void onNotificationClosed(uint id, uint reason);

  private:
    QDateTime now() const;
    void armTimer();
    // Records a change of the plan and makes sure a write holding it follows. Changes
    // made in one burst, or while a write runs, share the next write. The result is
    // that write's error text, empty on success.
    QFuture<QString> planChanged();
    // Hands the plan as it stands to the writer, unless a write runs already.
    void startWrite();
    [[nodiscard]] QCoro::Task<void> persist();

    QDBusConnection bus_;
    QString file_;
    std::unique_ptr<QLockFile> lock_;
    Clock clock_;
    Schedule schedule_;
    std::function<void(QString)> onTap_;
    bool started_ = false;
    QTimer timer_;
    QDBusServiceWatcher serverWatcher_;
    // Server notification id -> payload of the notes shown by this run.
    std::map<uint, QString> shown_;
    // The next write's result, for the changes that wait for it; none when every
    // change has been handed to a write.
    std::shared_ptr<QPromise<QString>> pending_;
    bool writeQueued_ = false;
    bool writing_ = false;
    // One thread, so writes land in the order they were made.
    QThreadPool writer_;
};

} // namespace tallowick::plugins
