/*
 * Gives the desktop build of the icon's quick actions, which registers nothing.
 */
#include "services/app_shortcuts.h"

namespace tallowick {

QCoro::Task<void> AppShortcuts::init([[maybe_unused]] Translator t) {
    co_return;
}

} // namespace tallowick
