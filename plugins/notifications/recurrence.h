#pragma once
// When a repeating note is due next.

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

#include "platform/local_notifications.h"

namespace tallowick::plugins {

// The moment of a wall-clock date and time in a zone. A time inside a
// spring-forward gap moves forward by the gap's length (02:30 becomes 03:30),
// as mktime does; invalid when the zone cannot place it at all.
QDateTime atWallTime(QDate date, QTime time, const QTimeZone& zone);

// The first moment after `after` at the wall-clock time of day of `anchor` in
// the anchor's zone: every day (daily) or on the anchor's weekday (weekly).
// Invalid for a note without repetition.
QDateTime nextOccurrence(const QDateTime& anchor, platform::ScheduledNotification::Repeat repeat,
                         const QDateTime& after);

} // namespace tallowick::plugins
