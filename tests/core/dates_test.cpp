/*
 * Checks the date and time helpers. These format a LocalDateTime as ISO text, convert an instant
 * to local time in the process's system zone, and derive today's date key from an injectable
 * clock. They also round-trip local times through instants, parse ISO and date-key text strictly,
 * step calendar days and number ISO weekdays. ZoneGuard sets the TZ variable so the zone-dependent
 * cases run in named zones, and puts the previous setting back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "core/dates.h"

using namespace tallowick;
using namespace std::chrono;

namespace {

// Puts the process in a time zone and restores the previous one.
class ZoneGuard {
  public:
    // The old value is copied into saved_ before setenv, because setenv may invalidate the pointer
    // that getenv returned. tzset makes the C library reread TZ. Without that call, later
    // conversions could keep using the previous zone.
    explicit ZoneGuard(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) {
            saved_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    // A TZ that was absent before is unset again rather than set to some value, so the process
    // returns to its default zone. tzset then makes later conversions see the restored zone.
    ~ZoneGuard() {
        if (had_) {
            setenv("TZ", saved_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    bool had_ = false;
    std::string saved_;
};

// sys_days counts days in UTC from the Unix epoch, so this instant does not depend on the zone in
// effect.
TimePoint utc(Date date, hours h, minutes m, seconds s, nanoseconds ns = {}) {
    return TimePoint{sys_days{date} + h + m + s + ns};
}

TEST(IsoText, MillisecondsAndMicrosecondsOnlyWhenNotZero) {
    // The fraction is held in microseconds. A value that is a whole number of milliseconds prints
    // three digits (123000 prints as .123). Any other value prints six digits. Zero still prints
    // .000. Years below 1000 are padded to four digits.
    const std::pair<LocalDateTime, const char*> cases[] = {
        {{2026y / 3 / 1d, 14, 5, 9, 123000}, "2026-03-01T14:05:09.123"},
        {{2026y / 3 / 1d, 14, 5, 9, 123456}, "2026-03-01T14:05:09.123456"},
        {{2026y / 3 / 1d, 0, 0, 0, 0}, "2026-03-01T00:00:00.000"},
        {{2026y / 12 / 31d, 23, 59, 59, 1}, "2026-12-31T23:59:59.000001"},
        {{987y / 1 / 2d, 3, 4, 5, 999999}, "0987-01-02T03:04:05.999999"},
    };
    for (const auto& [local, text] : cases) {
        EXPECT_EQ(isoText(local), text);
    }
}

TEST(LocalIso, FollowsTheSystemZone) {
    // 2026-03-01 13:05:09.123456789 UTC; 2026-07-01 is in summer time in Paris and New York.
    const TimePoint winter = utc(2026y / 3 / 1d, 13h, 5min, 9s, 123456789ns);
    // 22:30 UTC plus 4 ms becomes 00:30 on the next day in Paris (UTC+2). The last case shows that
    // sub-microsecond parts are cut toward the earlier time: one nanosecond before the epoch
    // prints .999999 on the previous day, and .123456789 prints as .123456.
    const TimePoint summer = utc(2026y / 7 / 1d, 22h, 30min, 0s, 4000000ns);
    const std::tuple<const char*, TimePoint, const char*> cases[] = {
        {"Europe/Paris", winter, "2026-03-01T14:05:09.123456"},
        {"Europe/Paris", summer, "2026-07-02T00:30:00.004"},
        {"America/New_York", winter, "2026-03-01T08:05:09.123456"},
        {"America/New_York", summer, "2026-07-01T18:30:00.004"},
        {"Asia/Tokyo", winter, "2026-03-01T22:05:09.123456"},
        {"UTC", TimePoint{} - 1ns, "1969-12-31T23:59:59.999999"},
    };
    for (const auto& [zone, t, text] : cases) {
        // The guard lives for one loop iteration, so each case's zone is undone before the next
        // case sets its own.
        ZoneGuard guard(zone);
        EXPECT_EQ(localIso(t), text) << zone;
    }
}

TEST(TodayKey, IsTheLocalDateOfTheClock) {
    // 23:30 UTC on 1 March is already 2 March in Paris and Tokyo.
    const TimePoint t = utc(2026y / 3 / 1d, 23h, 30min, 0s);
    // A fixed-instant clock lets todayKey be checked without reading the real time.
    Clock clock = [t] { return t; };
    const std::pair<const char*, const char*> cases[] = {
        {"Europe/Paris", "2026-03-02"}, {"Asia/Tokyo", "2026-03-02"}, {"America/New_York", "2026-03-01"}};
    for (auto [zone, key] : cases) {
        ZoneGuard guard(zone);
        EXPECT_EQ(todayKey(clock), key) << zone;
        // todayKey matches the first ten characters (YYYY-MM-DD) of localIso for the same instant.
        EXPECT_EQ(todayKey(clock), localIso(clock()).substr(0, 10));
    }
}

TEST(LocalTime, RoundTripsAcrossDaylightSavingChanges) {
    ZoneGuard guard("Europe/Paris");
    // The cases straddle the Paris spring change on 2026-03-29: the last microsecond before 02:00,
    // and 03:00 just after the skipped hour. They also include a time after the autumn change on
    // 2026-10-25 and a leap day. Each must come back with identical text.
    const LocalDateTime cases[] = {
        {2026y / 3 / 28d, 12, 0, 0, 0},   {2026y / 3 / 29d, 1, 59, 59, 999999}, {2026y / 3 / 29d, 3, 0, 0, 0},
        {2026y / 10 / 25d, 4, 0, 0, 250}, {2024y / 2 / 29d, 23, 59, 0, 500000},
    };
    for (const LocalDateTime& local : cases) {
        EXPECT_EQ(isoText(toLocal(fromLocal(local))), isoText(local));
    }
    // The spring night is one hour short.
    EXPECT_EQ(fromLocal({2026y / 3 / 29d, 3, 0, 0, 0}) - fromLocal({2026y / 3 / 29d, 1, 0, 0, 0}), hours{1});
}

TEST(ParseIso, AcceptsTheWrittenFormsOnly) {
    // Only YYYY-MM-DDTHH:MM:SS is accepted, with an optional fraction of exactly three or six
    // digits. A missing fraction reads as zero and prints as .000. Impossible dates, hour 24,
    // minute 60, a space or comma separator, a trailing Z, a bare dot, two fraction digits, a date
    // alone, or empty text all give nullopt.
    const std::pair<const char*, std::optional<const char*>> cases[] = {
        {"2026-03-01T14:05:09.123", "2026-03-01T14:05:09.123"},
        {"2026-03-01T14:05:09.123456", "2026-03-01T14:05:09.123456"},
        {"2026-03-01T14:05:09", "2026-03-01T14:05:09.000"},
        {"2024-02-29T00:00:00.000", "2024-02-29T00:00:00.000"},
        {"2026-02-29T00:00:00.000", std::nullopt},
        {"2026-13-01T00:00:00.000", std::nullopt},
        {"2026-03-01T24:00:00.000", std::nullopt},
        {"2026-03-01T12:60:00.000", std::nullopt},
        {"2026-03-01 14:05:09.123", std::nullopt},
        {"2026-03-01T14:05:09.12", std::nullopt},
        {"2026-03-01T14:05:09.", std::nullopt},
        {"2026-03-01T14:05:09.123Z", std::nullopt},
        {"2026-03-01T14:05:09,123", std::nullopt},
        {"2026-03-01T14:05:0x.123", std::nullopt},
        {"2026-03-01", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        auto parsed = parseIso(text);
        // ASSERT ends the test on a mismatch, so *expected is only read when it holds a value.
        ASSERT_EQ(parsed.has_value(), expected.has_value()) << text;
        if (parsed) {
            EXPECT_EQ(isoText(*parsed), *expected);
        }
    }
}

TEST(DateKey, WritesAndParsesYearMonthDay) {
    EXPECT_EQ(dateKey(2026y / 3 / 1d), "2026-03-01");
    EXPECT_EQ(dateKey(5y / 12 / 31d), "0005-12-31");
    // A date key needs a four-digit year, a two-digit month and day, dashes, a real calendar date,
    // and nothing after it. A leading minus is refused.
    const std::pair<const char*, std::optional<Date>> cases[] = {
        {"2026-03-01", 2026y / 3 / 1d}, {"2024-02-29", 2024y / 2 / 29d},
        {"2026-02-29", std::nullopt},   {"2026-00-10", std::nullopt},
        {"2026-3-1", std::nullopt},     {"2026-03-01T00", std::nullopt},
        {"20260301", std::nullopt},     {"abcd-ef-gh", std::nullopt},
        {"-026-03-01", std::nullopt},   {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parseDateKey(text), expected) << text;
    }
}

TEST(AddDays, CalendarStepsIgnoreDaylightSaving) {
    ZoneGuard guard("Europe/Paris");
    // Steps are whole calendar days, so crossing a 23-hour or 25-hour day in Paris still moves by
    // exactly one date. A negative count steps backwards, and zero returns the same date.
    const std::tuple<Date, int, Date> cases[] = {
        {2026y / 3 / 28d, 1, 2026y / 3 / 29d},   {2026y / 3 / 29d, 1, 2026y / 3 / 30d},
        {2026y / 10 / 25d, 1, 2026y / 10 / 26d}, {2026y / 12 / 31d, 1, 2027y / 1 / 1d},
        {2024y / 2 / 28d, 1, 2024y / 2 / 29d},   {2026y / 3 / 1d, -1, 2026y / 2 / 28d},
        {2026y / 1 / 1d, 365, 2027y / 1 / 1d},   {2026y / 5 / 5d, 0, 2026y / 5 / 5d},
    };
    for (const auto& [date, n, expected] : cases) {
        EXPECT_EQ(addDays(date, n), expected);
    }
}

TEST(IsoWeekday, MondayIsOneSundayIsSeven) {
    // 2 March 2026 is a Monday. ISO numbering gives Sunday 7, where weekday::c_encoding would give
    // 0.
    EXPECT_EQ(isoWeekday(2026y / 3 / 2d), 1);
    EXPECT_EQ(isoWeekday(2026y / 3 / 7d), 6);
    EXPECT_EQ(isoWeekday(2026y / 3 / 1d), 7);
}

} // namespace
