/*
 * Declares an abstract microsecond clock with two implementations: one reads the system clock, and
 * the other's time moves only when a test sets or advances it. It also declares unit constants for
 * arithmetic on microsecond timestamps.
 */
#pragma once
// Every "now" of the service comes from a clock that tests can set.

#include <atomic>
#include <cstdint>

namespace tallowick::cloud {

class Clock {
  public:
    virtual ~Clock() = default;
    // Microseconds since 1970-01-01T00:00:00Z.
    virtual std::int64_t nowMicros() const = 0;
};

class SystemClock : public Clock {
  public:
    std::int64_t nowMicros() const override;
};

class ManualClock : public Clock {
  public:
    explicit ManualClock(std::int64_t start = 1767225600000000) : now_(start) {}
    // The atomic lets a test thread move the time while service threads read it, without a lock.
    std::int64_t nowMicros() const override { return now_.load(); }
    void set(std::int64_t micros) { now_.store(micros); }
    void advance(std::int64_t micros) { now_.fetch_add(micros); }

  private:
    std::atomic<std::int64_t> now_;
};

// The larger units are built from this one, so a day is 86400000000 microseconds and fits easily
// in int64.
inline constexpr std::int64_t microsPerSecond = 1000000;
inline constexpr std::int64_t microsPerMinute = 60 * microsPerSecond;
inline constexpr std::int64_t microsPerHour = 60 * microsPerMinute;
inline constexpr std::int64_t microsPerDay = 24 * microsPerHour;

} // namespace tallowick::cloud
