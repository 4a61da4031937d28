/*
 * Keeps the container in one file-local pointer. set(nullptr) clears it, and container() throws
 * while it is unset.
 */
#include "ui/common/app_scope.h"

#include <stdexcept>

namespace tallowick {

namespace {
ProviderContainer* current = nullptr;
}

void AppScope::set(ProviderContainer* container) {
    current = container;
}

bool AppScope::isSet() {
    return current != nullptr;
}

ProviderContainer& AppScope::container() {
    if (!current)
        throw std::logic_error("no state container is set");
    return *current;
}

} // namespace tallowick
