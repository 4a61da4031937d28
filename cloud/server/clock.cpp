/*
 * Reads the system wall clock and converts it to whole microseconds since the Unix epoch.
 */
#include "clock.h"

#include <chrono>

namespace tallowick::cloud {

std::int64_t SystemClock::nowMicros() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace tallowick::cloud
