#pragma once
// Local notifications of the device.

#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>

#include <qcoro/qcorotask.h>

namespace tallowick::platform {

struct ScheduledNotification {
    enum class Repeat { None, DailyAtTime, WeeklyAtDayAndTime };

    int id = 0;
    QString title;
    QString body;
    QDateTime when; // a moment carrying the zone it was planned in
    Repeat repeat = Repeat::None;
    QString channel; // "reminders" or "summaries"
    QString payload; // the in-app route
};

// Every operation fails (throws) when the platform reports an error.
class LocalNotifications {
  public:
    virtual ~LocalNotifications() = default;

    // The handler receives the payload of a notification the user taps.
    virtual QCoro::Task<void> initialize(std::function<void(QString payload)> onTap) = 0;
    // The payload of the notification whose tap launched the program, if any.
    virtual QCoro::Task<std::optional<QString>> launchPayload() = 0;
    // None when the platform gives no answer.
    virtual QCoro::Task<std::optional<bool>> requestPermission(bool alert, bool sound) = 0;
    virtual QCoro::Task<void> cancelAll() = 0;
    // Replaces any scheduled notification with the same id.
    virtual QCoro::Task<void> schedule(ScheduledNotification notification) = 0;
};

} // namespace tallowick::platform
