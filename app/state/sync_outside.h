#pragma once
// Refreshes what the application shows outside its window from the current state.

#include "state/container.h"

namespace tallowick {

// Publishes the home-widget snapshot without waiting; nothing while the data is loading.
void syncWidgets(const Reader& read);

// Re-plans the notifications, then publishes the home-widget snapshot; returns at once.
void syncOutside(const Reader& read);

} // namespace tallowick
