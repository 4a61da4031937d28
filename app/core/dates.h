#pragma once
// Local calendar dates and the shared date texts. Local time is the system
// time zone (TZ honoured); "now" always comes from a Clock that tests can set.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tallowick {

using TimePoint = std::chrono::system_clock::time_point;
using Clock = std::function<TimePoint()>;
using Date = std::chrono::year_month_day;

Clock systemClock();

// A broken-down local wall-clock time.
struct LocalDateTime {
    Date date;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0; // within the second, 0 to 999999
};

LocalDateTime toLocal(TimePoint t);
// The moment of a local wall-clock time (mktime rules for gaps and overlaps).
TimePoint fromLocal(const LocalDateTime& local);

// 2026-03-01T14:05:09.123, with three more digits only when the microseconds are not zero.
std::string isoText(const LocalDateTime& local);
std::string localIso(TimePoint t);
// Parses the text form above (also without fraction); none when it does not parse.
std::optional<LocalDateTime> parseIso(std::string_view text);

// YYYY-MM-DD.
std::string dateKey(Date date);
std::optional<Date> parseDateKey(std::string_view text);

// Today's local date as YYYY-MM-DD: the first ten characters of localIso(now).
std::string todayKey(const Clock& clock);

// The calendar day `days` after `date` (negative goes back); never touched by DST.
Date addDays(Date date, int days);
// Monday 1 ... Sunday 7.
int isoWeekday(Date date);

} // namespace tallowick
