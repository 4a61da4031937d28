#pragma once
// What the application loop needs before it starts: the interface file's
// delegate and windows, the windows awake and, when the file says so, shown.

#include <chrono>
#include <memory>
#include <vector>

#include <QString>

#include "app_delegate.h"
#include "main_window.h"

namespace tallowick::host {

struct Launched {
    std::unique_ptr<AppDelegate> delegate;
    std::vector<std::unique_ptr<MainWindow>> windows;
};

// The cloud connection opens when the main window has shown the first frame with the
// user's data, or after this long when it shows none (a window that is never exposed).
inline constexpr std::chrono::milliseconds cloudConnectionWait{2000};

// Needs the application object. Throws when a plugin cannot be registered.
Launched launch(const QString& interfaceFile);

} // namespace tallowick::host
