#include "services/app_shortcuts.h"

namespace tallowick {

AppShortcuts& AppShortcuts::instance() {
    static AppShortcuts service;
    return service;
}

QCoro::Task<void> AppShortcuts::init([[maybe_unused]] Translator t) {
    co_return;
}

} // namespace tallowick
