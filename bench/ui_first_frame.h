#pragma once
// Start-up probe shared by the start-up programs: when a window has painted
// its first frame, print how long that took and how much memory is resident,
// then end the program. One line on stdout:
//   first_frame_ms=<since process start> since_main_ms=<since main> rss_mb=<resident>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <QCoreApplication>
#include <QObject>
#include <QQuickWindow>

#include <unistd.h>

namespace tallowick::bench {

// Milliseconds since the kernel started this process (10 ms ticks).
inline double msSinceProcessStart() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command name, which ends with the last ')'.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int i = 3; i <= 22 && rest >> field; ++i)
        if (i == 22)
            startTicks = std::stoull(field);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double nowMs = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    return nowMs - double(startTicks) * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

inline double residentMb() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

inline void reportFirstFrame(QQuickWindow* window, std::chrono::steady_clock::time_point mainStart) {
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [mainStart] {
            const double sinceMain =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mainStart)
                    .count();
            std::printf("first_frame_ms=%.1f since_main_ms=%.1f rss_mb=%.1f\n", msSinceProcessStart(),
                        sinceMain, residentMb());
            std::fflush(stdout);
            QCoreApplication::quit();
        },
        Qt::SingleShotConnection);
}

} // namespace tallowick::bench
