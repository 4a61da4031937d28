#pragma once
// The environment every test program runs in, whatever the machine's or the
// shell's: no display (offscreen, unless a platform is named), one time zone,
// one locale. A test program started by hand sees what it sees under ctest.

#include <cstdlib>
#include <ctime>

namespace tallowick::test {

enum class SessionBus {
    Keep, // the caller's session bus, if any
    None, // a bus address that is not there: nothing asks for a keyring password
};

inline void useTestEnvironment(SessionBus bus = SessionBus::Keep) {
    // A platform named on purpose (xcb, to take pictures under Xvfb) is kept.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TZ", "Europe/Paris", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    if (bus == SessionBus::None)
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    tzset();
}

} // namespace tallowick::test
