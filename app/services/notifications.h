#pragma once
// The one gateway to the device's local notifications: replaces the whole set
// of scheduled notifications with a plan and reports the route of a tapped one.

#include <utility>
#include <vector>

#include <QString>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

#include "core/dates.h"
#include "services/route_holder.h"

namespace tallowick {

struct Note {
    enum class Repeat { None, Daily, Weekly };

    int id = 0;
    LocalDateTime when; // wall clock; only year to minute are used
    QString title;
    QString body;
    Repeat repeat = Repeat::None;
    QString channel; // "reminders" or "summaries"
    QString route;   // "/", "/add" or "/history"
};

class Notifications {
  public:
    explicit Notifications(Clock clock = systemClock());
    Notifications(const Notifications&) = delete;
    Notifications& operator=(const Notifications&) = delete;

    // Never fails; stays not ready when any step fails, and tries again at the next call.
    QCoro::Task<void> init();
    // False without asking when the service is not ready; a platform error reaches the caller.
    [[nodiscard]] QCoro::Task<bool> requestPermission();
    // Cancels everything, then schedules the notes in order. Never fails.
    QCoro::Task<void> sync(std::vector<Note> notes);

    RouteHolder& tappedRoute() { return tappedRoute_; }
    bool ready() const { return ready_; }

  private:
    bool ready_ = false;
    RouteHolder tappedRoute_;
    QTimeZone zone_;
    Clock clock_;
};

} // namespace tallowick
