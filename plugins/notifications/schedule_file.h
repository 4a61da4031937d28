#pragma once
// The stored form of the notification schedule: a JSON object whose "notes"
// array holds one object per note, in id order:
//   {"id": 1000, "title": "...", "body": "...",
//    "when": "2026-03-29T18:00:00.000+02:00", "zone": "Europe/Paris",
//    "repeat": "none" | "daily" | "weekly", "channel": "summaries",
//    "payload": "/history", "due": "2026-03-29T18:00:00.000+02:00"}
// "when" is the moment the note was scheduled for (its wall-clock time in
// "zone" drives the repetition), "due" the next moment it is shown.

#include <map>
#include <optional>

#include <QByteArray>
#include <QDateTime>

#include "platform/local_notifications.h"

namespace tallowick::plugins {

struct StoredNote {
    platform::ScheduledNotification note; // note.when carries its zone as a QTimeZone
    QDateTime due;
};

using Schedule = std::map<int, StoredNote>;

QByteArray serializeSchedule(const Schedule& schedule);
// None when the text is not a schedule at all; entries that do not parse are
// left out and the others kept.
std::optional<Schedule> parseSchedule(const QByteArray& text);

} // namespace tallowick::plugins
