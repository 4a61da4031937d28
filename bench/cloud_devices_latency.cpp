// Two devices on one account (the program twice, see tests/cloud_devices): how
// long an expense added on the first takes to show on the second, through the
// service, the change stream and the 400 ms debounce. Each round also times a
// fresh read on the second device (one request to the service) as the floor.
//   build/bench/bench_cloud_devices_latency [rounds, default 20]

#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <time.h>

#include "bench_help.h"
#include "device_process.h"
#include "support/cloud_service_fixture.h"

namespace {

using tallowick::test::DeviceProcess;

// Monotonic time in nanoseconds; the rounds subtract these values from lastLineAt() to get their
// figures.
qint64 nowNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void print(const char* name, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    // For an odd count this takes the middle of the sorted times, else the mean of the two middle
    // ones, so 3, 5, 8, 10 gives 6.5; rounds is at least 1, so the list is never empty.
    const double median = ms.size() % 2 ? ms[ms.size() / 2] : (ms[ms.size() / 2 - 1] + ms[ms.size() / 2]) / 2;
    std::printf("%-34s median %8.1f ms   min %8.1f   max %8.1f   (n=%zu)\n", name, median, ms.front(),
                ms.back(), ms.size());
}

// Prints what failed, the device's output and its errors; it returns false so that callers can
// write return fail(...), 1.
bool fail(const char* what, DeviceProcess& device) {
    std::fprintf(stderr, "%s\n%s\n%s\n", what, device.said().c_str(), qPrintable(device.errors()));
    return false;
}

} // namespace

int main(int argc, char* argv[]) {
    tallowick::bench::answerHelp(
        argc, argv,
        "usage: bench_cloud_devices_latency [ROUNDS]\n"
        "  Two devices on one account (the program twice, against a service it starts):\n"
        "  how long an expense added on the first takes to show on the second, each round\n"
        "  against a fresh read as the floor. ROUNDS defaults to 20.\n");
    QCoreApplication application(argc, argv);
    // An argument below 1 or not a number (atoi gives 0) becomes 1 round; with no argument, 20.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    CloudServiceFixture service;
    if (!service.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(service.errorString()));
        return 1;
    }
    const QString url = service.wsUrl().toString();
    QTemporaryDir firstHome;
    QTemporaryDir secondHome;
    DeviceProcess first(firstHome.path(), url);
    DeviceProcess second(secondHome.path(), url);
    if (!first.start() || !second.start()) {
        return fail("a device did not start", first), 1;
    }
    // The first device creates the account and the second signs in to it, so both see one expenses
    // collection.
    first.send(QStringLiteral("create bench@example.com secret-1"));
    if (!first.waitForLine(QStringLiteral("done create"))) {
        return fail("no account", first), 1;
    }
    second.send(QStringLiteral("signin bench@example.com secret-1"));
    if (!second.waitForLine(QStringLiteral("done signin"))) {
        return fail("no sign-in", second), 1;
    }
    std::vector<double> remote, local, floor;
    for (int round = 0; round < rounds; ++round) {
        const QString name = QStringLiteral("E%1").arg(round);
        // The clock starts before the add command is sent, so both figures include the command's
        // trip to the first device.
        const qint64 start = nowNanos();
        first.send(QStringLiteral("add %1 1").arg(name));
        if (!first.waitUntil([&] { return first.expenses().contains(name); })) {
            return fail("not shown on the first device", first), 1;
        }
        // The same start gives the time on the device that added the expense, the figure printed
        // as "shown on the device itself".
        local.push_back(double(first.lastLineAt() - start) / 1e6);
        if (!second.waitUntil([&] { return second.expenses().contains(name); })) {
            return fail("not shown on the second device", second), 1;
        }
        remote.push_back(double(second.lastLineAt() - start) / 1e6);
        first.drop();
        second.drop();
        // The floor: one reload on the second device, timed from sending the command to its done
        // line.
        const qint64 readStart = nowNanos();
        second.send(QStringLiteral("reload"));
        if (!second.waitForLine(QStringLiteral("done reload"))) {
            return fail("no reload", second), 1;
        }
        floor.push_back(double(second.lastLineAt() - readStart) / 1e6);
        second.drop();
    }
    // Each list holds one figure per round, so each n printed equals the rounds run.
    print("shown on the other device", remote);
    print("shown on the device itself", local);
    print("floor: fresh reload on the other", floor);
    return 0;
}
