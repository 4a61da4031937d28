/*
 * Holds the process-wide Registry as a function-local static, built on first call.
 */
#include "platform/registry.h"

namespace tallowick::platform {

Registry& registry() {
    static Registry instance;
    return instance;
}

} // namespace tallowick::platform
