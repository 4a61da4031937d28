/*
 * Converts between system time points, broken-down local times and the two date texts: the full
 * local ISO form and the YYYY-MM-DD key. The time zone is handled by the C library's localtime_r
 * and mktime. Parsing goes through digits and readDate, which demand fixed positions and reject
 * impossible dates. Formatting goes through snprintf. addDays and isoWeekday work on calendar days
 * alone, with no time zone involved.
 */
#include "core/dates.h"

#include <cstdio>
#include <ctime>

namespace tallowick {

using namespace std::chrono;

namespace {

// Reads exactly `n` decimal digits at text[pos]; -1 when any is not a digit.
int digits(std::string_view text, std::size_t pos, std::size_t n) {
    int v = 0;
    // text[i] is read unchecked, so each caller checks the text length first.
    for (std::size_t i = pos; i < pos + n; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') {
            return -1;
        }
        v = v * 10 + (c - '0');
    }
    return v;
}

std::optional<Date> readDate(std::string_view text) {
    // Only the first ten characters are read and anything after them is ignored, which is why
    // parseDateKey checks the exact length itself.
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    int y = digits(text, 0, 4);
    int m = digits(text, 5, 2);
    int d = digits(text, 8, 2);
    if (y < 0 || m < 0 || d < 0) {
        return std::nullopt;
    }
    Date date{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    // ok() rejects month 0 or 13 and any day past the month's end, such as 2023-02-29.
    if (!date.ok()) {
        return std::nullopt;
    }
    return date;
}

} // namespace

Clock systemClock() {
    return [] { return system_clock::now(); };
}

LocalDateTime toLocal(TimePoint t) {
    // The floor keeps the microsecond part non-negative before the epoch: -0.25 s gives second -1
    // and 750000 µs.
    auto secs = floor<seconds>(t);
    std::time_t tt = system_clock::to_time_t(time_point_cast<system_clock::duration>(secs));
    std::tm tm{};
    // localtime_r need not look at TZ again; tzset makes a changed zone count at once.
    tzset();
    localtime_r(&tt, &tm);
    LocalDateTime local;
    local.date = Date{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
                      day{static_cast<unsigned>(tm.tm_mday)}};
    local.hour = tm.tm_hour;
    local.minute = tm.tm_min;
    local.second = tm.tm_sec;
    local.microsecond = static_cast<int>(floor<microseconds>(t - secs).count());
    return local;
}

TimePoint fromLocal(const LocalDateTime& local) {
    std::tm tm{};
    tm.tm_year = static_cast<int>(local.date.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(local.date.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(local.date.day()));
    tm.tm_hour = local.hour;
    tm.tm_min = local.minute;
    tm.tm_sec = local.second;
    // -1 lets mktime decide whether daylight saving time applies.
    tm.tm_isdst = -1;
    std::time_t tt = std::mktime(&tm);
    return time_point_cast<system_clock::duration>(system_clock::from_time_t(tt) +
                                                   microseconds{local.microsecond});
}

std::string isoText(const LocalDateTime& local) {
    char buf[64];
    int us = local.microsecond;
    // Milliseconds are printed first: 123456 µs prints .123.
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03d",
                          static_cast<int>(local.date.year()), static_cast<unsigned>(local.date.month()),
                          static_cast<unsigned>(local.date.day()), local.hour, local.minute, local.second,
                          us / 1000);
    // Then the remaining 456 is appended, giving .123456. With 123000 µs the text stays .123.
    if (us % 1000 != 0 && n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
        std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), "%03d", us % 1000);
    }
    return buf;
}

std::string localIso(TimePoint t) {
    return isoText(toLocal(t));
}

std::optional<LocalDateTime> parseIso(std::string_view text) {
    if (text.size() < 19 || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    auto date = readDate(text.substr(0, 10));
    int h = digits(text, 11, 2);
    int mi = digits(text, 14, 2);
    int s = digits(text, 17, 2);
    if (!date || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) {
        return std::nullopt;
    }
    int us = 0;
    if (text.size() > 19) {
        std::size_t n = text.size() - 20;
        // The fraction must be exactly 3 or 6 digits after the point, so .12, .1234 and a lone
        // point all fail.
        if (text[19] != '.' || (n != 3 && n != 6)) {
            return std::nullopt;
        }
        us = digits(text, 20, n);
        if (us < 0) {
            return std::nullopt;
        }
        if (n == 3) {
            us *= 1000;
        }
    }
    return LocalDateTime{*date, h, mi, s, us};
}

std::string dateKey(Date date) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buf;
}

std::optional<Date> parseDateKey(std::string_view text) {
    if (text.size() != 10) {
        return std::nullopt;
    }
    return readDate(text);
}

std::string todayKey(const Clock& clock) {
    // localIso begins in dateKey's form, so its first ten characters are the local date.
    return localIso(clock()).substr(0, 10);
}

Date addDays(Date date, int n) {
    // sys_days arithmetic counts whole days across month and year ends: 2024-02-28 plus 2 gives
    // 2024-03-01.
    return Date{sys_days{date} + days{n}};
}

int isoWeekday(Date date) {
    // iso_encoding gives Sunday 7, where c_encoding would give 0.
    return static_cast<int>(weekday{sys_days{date}}.iso_encoding());
}

} // namespace tallowick
