/*
 * Backs TimerFactory with QTimer: each call returns an already running single-shot timer owned by
 * the caller, so destroying that object cancels the pending call.
 */
#include "state/timers.h"

#include <QTimer>

namespace tallowick {

namespace {

class QtOneShotTimer final : public OneShotTimer {
  public:
    QtOneShotTimer(std::chrono::milliseconds delay, std::function<void()> onExpiry) {
        timer_.setSingleShot(true);
        // The connection has no context object and lives only as long as timer_, so onExpiry never
        // runs after this object is destroyed.
        QObject::connect(&timer_, &QTimer::timeout, [onExpiry = std::move(onExpiry)] { onExpiry(); });
        timer_.start(delay);
    }

  private:
    QTimer timer_;
};

} // namespace

TimerFactory qtTimers() {
    return
        [](std::chrono::milliseconds delay, std::function<void()> onExpiry) -> std::unique_ptr<OneShotTimer> {
            return std::make_unique<QtOneShotTimer>(delay, std::move(onExpiry));
        };
}

} // namespace tallowick
