#pragma once
// The services of one running application. The entry builds them once and hands
// them to the state (servicesProvider), through which the state's own code, the
// root view and the view models reach them.

#include "core/dates.h"
#include "services/ads.h"
#include "services/app_shortcuts.h"
#include "services/home_widgets.h"
#include "services/notifications.h"

namespace tallowick {

struct AppServices {
    // The notification plan and the ads' pacing take "now" from the clock.
    explicit AppServices(const Clock& clock = systemClock()) : notifications(clock), ads(clock) {}
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    Notifications notifications;
    HomeWidgets homeWidgets;
    AppShortcuts appShortcuts;
    Ads ads;
};

} // namespace tallowick
