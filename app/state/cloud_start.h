#pragma once
// The cloud start-up of the entry: the options the application was built with, and the start of the
// cloud application. A failed start leaves the program local-only.

#include <qcoro/qcorotask.h>

#include "platform/cloud_app.h"
#include "platform/registry.h"

namespace tallowick {

// The build-time options; TALLOWICK_CLOUD_URL in the environment replaces the service address.
platform::CloudOptions cloudOptions();

// True when the cloud application started: the registry holds a cloud application, an
// authentication service and the documents, and the initialisation succeeded. Never fails.
[[nodiscard]] QCoro::Task<bool> startCloud(platform::Registry services, platform::CloudOptions options);

} // namespace tallowick
