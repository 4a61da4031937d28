#include "notifications/recurrence.h"

namespace tallowick::plugins {

QDateTime atWallTime(QDate date, QTime time, const QTimeZone& zone) {
    QDateTime moment(date, time, zone);
    if (moment.isValid())
        return moment;
    // Qt leaves a time inside a gap invalid: count it with the offset that held
    // just before the gap, which lands the same distance past the gap's end.
    const QDateTime dayBefore(date.addDays(-1), time, zone);
    if (!dayBefore.isValid())
        return {};
    return QDateTime(date, time, QTimeZone(dayBefore.offsetFromUtc())).toTimeZone(zone);
}

QDateTime nextOccurrence(const QDateTime& anchor, platform::ScheduledNotification::Repeat repeat,
                         const QDateTime& after) {
    using Repeat = platform::ScheduledNotification::Repeat;
    if (repeat == Repeat::None || !anchor.isValid() || !after.isValid())
        return {};
    const QTimeZone zone = anchor.timeZone();
    const QTime timeOfDay = anchor.time();
    QDate day = after.toTimeZone(zone).date();
    int step = 1;
    if (repeat == Repeat::WeeklyAtDayAndTime) {
        step = 7;
        day = day.addDays((anchor.date().dayOfWeek() - day.dayOfWeek() + 7) % 7);
    }
    // At most one step is needed past the current day; the third try only
    // covers a day the zone cannot place.
    for (int attempt = 0; attempt < 3; ++attempt, day = day.addDays(step)) {
        const QDateTime candidate = atWallTime(day, timeOfDay, zone);
        if (candidate.isValid() && candidate > after)
            return candidate;
    }
    return {};
}

} // namespace tallowick::plugins
