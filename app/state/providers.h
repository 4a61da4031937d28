#pragma once
// The inputs of the application state that the entry (or a test) fixes for the container's life.

#include <memory>
#include <stdexcept>

#include "core/dates.h"
#include "platform/kv_store.h"
#include "services/app_services.h"
#include "state/container.h"

namespace tallowick {

// The opened key-value store; every read fails until the entry overrides it.
inline const Provider<std::shared_ptr<platform::KeyValueStore>> prefsProvider{
    [](Ref&) -> std::shared_ptr<platform::KeyValueStore> { throw std::logic_error("unimplemented"); }};

// Whether the cloud app started; the entry overrides it with the outcome of the start-up.
inline const Provider<bool> cloudReadyProvider{[](Ref&) { return false; }};

// The source of "now" for everything in the state.
inline const Provider<Clock> clockProvider{[](Ref&) { return systemClock(); }};

// The services the entry built; without them, the container builds its own on the clock above.
inline const Provider<std::shared_ptr<AppServices>> servicesProvider{
    [](Ref& ref) { return std::make_shared<AppServices>(ref.read(clockProvider)); }};

} // namespace tallowick
