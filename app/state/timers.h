#pragma once
// One-shot timers the state starts, made by a factory that tests replace with a manual one.

#include <chrono>
#include <functional>
#include <memory>

#include "state/container.h"

namespace tallowick {

// A pending expiry; destroying it cancels the call.
class OneShotTimer {
  public:
    OneShotTimer() = default;
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;
    virtual ~OneShotTimer() = default;
};

// Starts a timer that calls onExpiry once, after delay, from the event loop.
using TimerFactory = std::function<std::unique_ptr<OneShotTimer>(std::chrono::milliseconds delay,
                                                                 std::function<void()> onExpiry)>;

// QTimer on the current thread's event loop.
TimerFactory qtTimers();

inline const Provider<TimerFactory> timerFactoryProvider{[](Ref&) { return qtTimers(); }};

} // namespace tallowick
