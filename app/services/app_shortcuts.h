#pragma once
// Quick actions of the program's icon. The desktop has none, so nothing is registered.

#include <qcoro/qcorotask.h>

#include "l10n/translations.h"
#include "services/route_holder.h"

namespace tallowick {

class AppShortcuts {
  public:
    AppShortcuts() = default;
    AppShortcuts(const AppShortcuts&) = delete;
    AppShortcuts& operator=(const AppShortcuts&) = delete;

    // Takes the texts of the current language; on this platform it registers nothing
    // and completes at once.
    QCoro::Task<void> init(Translator t);

    // Never receives a value on this platform.
    RouteHolder& tappedRoute() { return tappedRoute_; }

  private:
    RouteHolder tappedRoute_;
};

} // namespace tallowick
