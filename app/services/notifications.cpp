#include "services/notifications.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QTime>

#include "platform/local_notifications.h"
#include "platform/registry.h"
#include "platform/time_zone.h"

namespace tallowick {

namespace {

using platform::ScheduledNotification;

QDateTime momentOf(std::chrono::system_clock::time_point t, const QTimeZone& zone) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

// The moment of a wall-clock time in the zone; none when the date or time does not exist.
std::optional<QDateTime> momentOf(const LocalDateTime& when, const QTimeZone& zone) {
    const QDate date(static_cast<int>(when.date.year()),
                     static_cast<int>(static_cast<unsigned>(when.date.month())),
                     static_cast<int>(static_cast<unsigned>(when.date.day())));
    const QTime time(when.hour, when.minute);
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    const QDateTime moment(date, time, zone);
    if (moment.isValid()) {
        return moment;
    }
    // A time skipped by a forward change: read it with the offset in force before the
    // change (as mktime does), so that 02:30 on such a day is 03:30.
    const QDateTime wall(date, time, QTimeZone::utc());
    const int before = zone.offsetFromUtc(wall.addSecs(-24 * 3600));
    return wall.addSecs(-before).toTimeZone(zone);
}

ScheduledNotification::Repeat platformRepeat(Note::Repeat repeat) {
    switch (repeat) {
    case Note::Repeat::Daily:
        return ScheduledNotification::Repeat::DailyAtTime;
    case Note::Repeat::Weekly:
        return ScheduledNotification::Repeat::WeeklyAtDayAndTime;
    case Note::Repeat::None:
        break;
    }
    return ScheduledNotification::Repeat::None;
}

} // namespace

Notifications::Notifications(Clock clock) : clock_(std::move(clock)) {}

QCoro::Task<void> Notifications::init() {
    if (ready_) {
        co_return;
    }
    try {
        const auto zoneSource = platform::required(platform::registry().timeZone);
        const auto facility = platform::required(platform::registry().notifications);
        // QTimeZone reads the system database; an id missing from it gives an invalid zone.
        const QString zoneId = co_await zoneSource->localTimeZone();
        const QTimeZone zone(zoneId.toUtf8());
        if (!zone.isValid()) {
            throw std::runtime_error("unknown time zone");
        }
        zone_ = zone;
        // Named, not a temporary of the co_await: GCC 12 destroys such temporaries twice.
        std::function<void(QString)> onTap = [holder =
                                                  QPointer<RouteHolder>(&tappedRoute_)](QString payload) {
            if (holder) {
                holder->set(std::move(payload));
            }
        };
        co_await facility->initialize(std::move(onTap));
        const std::optional<QString> launch = co_await facility->launchPayload();
        if (launch) {
            tappedRoute_.set(*launch);
        }
    } catch (...) {
        co_return;
    }
    ready_ = true;
}

QCoro::Task<bool> Notifications::requestPermission() {
    co_await init();
    if (!ready_) {
        co_return false;
    }
    const auto facility = platform::registry().notifications;
    if (!facility) {
        co_return false;
    }
    const std::optional<bool> granted = co_await facility->requestPermission(true, true);
    co_return granted.value_or(false);
}

QCoro::Task<void> Notifications::sync(std::vector<Note> notes) {
    co_await init();
    if (!ready_) {
        co_return;
    }
    try {
        const auto facility = platform::required(platform::registry().notifications);
        const QTimeZone zone = zone_;
        // A step that has already ended is awaited at once, so that its failure stops
        // the re-plan there; one that waits (for the facility to store the plan) is
        // awaited after the others are asked for, and the facility stores them together.
        std::vector<QCoro::Task<void>> steps;
        steps.push_back(facility->cancelAll());
        if (steps.back().isReady()) {
            co_await steps.back();
        }
        const QDateTime now = momentOf(clock_(), zone);
        for (Note& note : notes) {
            std::optional<QDateTime> at = momentOf(note.when, zone);
            if (!at) {
                continue;
            }
            if (*at < now) {
                // Moved on the time line, so a change of daylight-saving time shifts the time of day.
                switch (note.repeat) {
                case Note::Repeat::None:
                    continue;
                case Note::Repeat::Daily:
                    at = at->addSecs(24 * 3600);
                    break;
                case Note::Repeat::Weekly:
                    at = at->addSecs(7 * 24 * 3600);
                    break;
                }
            }
            ScheduledNotification scheduled;
            scheduled.id = note.id;
            scheduled.title = std::move(note.title);
            scheduled.body = std::move(note.body);
            scheduled.when = *at;
            scheduled.repeat = platformRepeat(note.repeat);
            scheduled.channel = std::move(note.channel);
            scheduled.payload = std::move(note.route);
            steps.push_back(facility->schedule(std::move(scheduled)));
            if (steps.back().isReady()) {
                co_await steps.back();
            }
        }
        for (const QCoro::Task<void>& step : steps) {
            co_await step;
        }
    } catch (...) {
        co_return;
    }
}

} // namespace tallowick
