/*
 * Converts the in-memory schedule to and from its JSON text. serializeSchedule writes one object
 * per map entry, with each moment as ISO text that carries its offset and the zone id stored
 * beside it. parseSchedule reads that text back, drops any entry whose fields are missing,
 * mistyped or out of range, and keeps the rest. Moments are converted back into their stored zone,
 * so the wall-clock time that drives repetition survives a round trip.
 */
#include "notifications/schedule_file.h"

#include <limits>
#include <string>

#include <QTimeZone>

#include <nlohmann/json.hpp>

namespace tallowick::plugins {

namespace {

using Json = nlohmann::ordered_json;
using Repeat = platform::ScheduledNotification::Repeat;

std::string utf8(const QString& text) {
    return text.toStdString();
}

// Writes milliseconds and the moment's offset; momentField rejects text without an offset, so a
// moment reads back only if its text carries one.
std::string momentText(const QDateTime& moment) {
    return utf8(moment.toString(Qt::ISODateWithMs));
}

// Repeat::None falls out of the switch and is written as "none", which repeatOf maps back to
// Repeat::None.
const char* repeatName(Repeat repeat) {
    switch (repeat) {
    case Repeat::DailyAtTime:
        return "daily";
    case Repeat::WeeklyAtDayAndTime:
        return "weekly";
    case Repeat::None:
        break;
    }
    return "none";
}

// The inverse of repeatName; any other text gives nullopt, and parseEntry then drops the entry.
std::optional<Repeat> repeatOf(const std::string& name) {
    if (name == "none")
        return Repeat::None;
    if (name == "daily")
        return Repeat::DailyAtTime;
    if (name == "weekly")
        return Repeat::WeeklyAtDayAndTime;
    return std::nullopt;
}

// A present key holding a non-string value, such as a number or null, counts as absent.
std::optional<QString> textField(const Json& entry, const char* name) {
    const auto it = entry.find(name);
    if (it == entry.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QDateTime> momentField(const Json& entry, const char* name, const QTimeZone& zone) {
    const std::optional<QString> text = textField(entry, name);
    if (!text)
        return std::nullopt;
    const QDateTime moment = QDateTime::fromString(*text, Qt::ISODateWithMs);
    // A moment without an offset would be read in whatever zone runs now.
    if (!moment.isValid() || moment.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    // Converted into the entry's zone so that note.when.timeZone() gives the stored zone id again
    // on the next write.
    return moment.toTimeZone(zone);
}

std::optional<StoredNote> parseEntry(const Json& entry) {
    if (!entry.is_object())
        return std::nullopt;
    const auto id = entry.find("id");
    if (id == entry.end() || !id->is_number_integer())
        return std::nullopt;
    const auto idValue = id->get<long long>();
    // An id outside the range of int is dropped rather than narrowed by the static_cast below.
    if (idValue < std::numeric_limits<int>::min() || idValue > std::numeric_limits<int>::max())
        return std::nullopt;

    const std::optional<QString> zoneId = textField(entry, "zone");
    if (!zoneId)
        return std::nullopt;
    // An unknown or empty zone id gives an invalid QTimeZone and drops the entry. The zone is read
    // before the moments because both moments are converted into it.
    const QTimeZone zone(zoneId->toUtf8());
    if (!zone.isValid())
        return std::nullopt;

    const std::optional<QString> title = textField(entry, "title");
    const std::optional<QString> body = textField(entry, "body");
    const std::optional<QString> channel = textField(entry, "channel");
    const std::optional<QString> payload = textField(entry, "payload");
    const std::optional<QString> repeatText = textField(entry, "repeat");
    const std::optional<QDateTime> when = momentField(entry, "when", zone);
    const std::optional<QDateTime> due = momentField(entry, "due", zone);
    // Every field is required, so one missing or mistyped field drops the whole entry.
    if (!title || !body || !channel || !payload || !repeatText || !when || !due)
        return std::nullopt;
    const std::optional<Repeat> repeat = repeatOf(repeatText->toStdString());
    if (!repeat)
        return std::nullopt;

    StoredNote stored;
    stored.note.id = static_cast<int>(idValue);
    stored.note.title = *title;
    stored.note.body = *body;
    stored.note.when = *when;
    stored.note.repeat = *repeat;
    stored.note.channel = *channel;
    stored.note.payload = *payload;
    stored.due = *due;
    return stored;
}

} // namespace

QByteArray serializeSchedule(const Schedule& schedule) {
    Json notes = Json::array();
    // The map is keyed by id, so notes come out in ascending id order; the map key, not note.id,
    // is what gets written.
    for (const auto& [id, stored] : schedule) {
        const platform::ScheduledNotification& note = stored.note;
        Json entry = Json::object();
        entry["id"] = id;
        entry["title"] = utf8(note.title);
        entry["body"] = utf8(note.body);
        entry["when"] = momentText(note.when);
        entry["zone"] = note.when.timeZone().id().toStdString();
        entry["repeat"] = repeatName(note.repeat);
        entry["channel"] = utf8(note.channel);
        entry["payload"] = utf8(note.payload);
        entry["due"] = momentText(stored.due);
        notes.push_back(std::move(entry));
    }
    Json root = Json::object();
    root["notes"] = std::move(notes);
    // Indents by two spaces. error_handler_t::replace substitutes U+FFFD for invalid UTF-8 instead
    // of throwing, so text that is not valid UTF-8 cannot make serialization fail.
    const std::string text = root.dump(2, ' ', false, Json::error_handler_t::replace);
    return QByteArray::fromStdString(text + '\n');
}

std::optional<Schedule> parseSchedule(const QByteArray& text) {
    // With allow_exceptions false, malformed JSON yields a discarded value instead of throwing.
    const Json root = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return std::nullopt;
    const auto notes = root.find("notes");
    if (notes == root.end() || !notes->is_array())
        return std::nullopt;
    Schedule schedule;
    for (const Json& entry : *notes) {
        // A later entry with the same id overwrites an earlier one.
        if (std::optional<StoredNote> stored = parseEntry(entry))
            schedule[stored->note.id] = std::move(*stored);
    }
    return schedule;
}

} // namespace tallowick::plugins
