#pragma once
// The state container that the screens read. The entry (or a UI test) sets it
// before any view model is created and clears it before the container ends.
// View models take their Reader from here and keep their subscriptions as members;
// through it they also reach the services, the router and the share panel that
// the entry handed to the state (servicesProvider, routerProvider, sharePanelProvider).
// It is one pointer set from outside rather than a lookup through the QML engine
// because QML builds view models without arguments, before their engine is known.

#include "state/container.h"

namespace tallowick {

class AppScope {
  public:
    static void set(ProviderContainer* container);
    static bool isSet();
    // Throws std::logic_error when no container is set.
    static ProviderContainer& container();
    static Reader reader() { return Reader(container()); }
};

} // namespace tallowick
