// Start-up with the cloud plugin and a remembered account, against the start
// without an account, interleaved in one run. Each start is the start-up
// program bench_ui_startup_home (the program's own launch, timed to its first
// painted frame); three homes take turns:
//   none      no account, the service up
//   account   a remembered account (its cache holds 30 expenses), the service up
//   offline   the same account, nothing listening at the service's address
// Run it under an X server:
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/bench_cloud_devices_startup [rounds, default 12]

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include "bench_help.h"
#include "client_harness.h"
#include "support/cloud_service_fixture.h"

namespace {

using namespace tallowick;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One start: its first_frame_ms, or a negative number when it failed.
double startOnce(const QString& home, const QString& url) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TALLOWICK_HOME"), home);
    environment.insert(QStringLiteral("TALLOWICK_CLOUD_URL"), url);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    program.setProcessEnvironment(environment);
    program.setStandardErrorFile(QProcess::nullDevice());
    program.start(QStringLiteral(TALLOWICK_STARTUP_PROGRAM), {});
    if (!program.waitForFinished(60000)) {
        program.kill();
        program.waitForFinished();
        return -1;
    }
    const auto match = QRegularExpression(QStringLiteral("first_frame_ms=([0-9.]+)"))
                           .match(QString::fromUtf8(program.readAllStandardOutput()));
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

} // namespace

int main(int argc, char* argv[]) {
    tallowick::bench::answerHelp(
        argc, argv,
        "usage: bench_cloud_devices_startup [ROUNDS]\n"
        "  Start-up with a remembered account (service up, and offline) against the start\n"
        "  without one, interleaved; ROUNDS defaults to 12. Needs an X server.\n");
    QCoreApplication application(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 12;
    CloudServiceFixture service;
    if (!service.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(service.errorString()));
        return 1;
    }
    const QString url = service.wsUrl().toString();
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const QString nobody = QStringLiteral("ws://127.0.0.1:%1/v1/ws").arg(probe.serverPort());
    probe.close();

    QTemporaryDir plainHome;
    QTemporaryDir accountHome;
    {
        // The remembered account, as the program leaves it: session file, cache.
        auto client = test::makeClient(accountHome.path(), url);
        test::waitFor([&] { return client->isReady(); });
        const QString uid =
            test::run(client->createAccount(QStringLiteral("start@example.com"), QStringLiteral("secret-1")))
                .uid;
        const QString expenses = QStringLiteral("users/%1/expenses").arg(uid);
        for (int n = 0; n < 30; ++n) {
            test::run(client->add(expenses,
                                  platform::CloudFields{{"name", QStringLiteral("E%1").arg(n).toStdString()},
                                                        {"amount", 10.0 + n},
                                                        {"category", "Other"},
                                                        {"currency", "USD"},
                                                        {"created_date", "2026-03-01T10:00:00.000"}}));
        }
        test::run(client->getQuery(platform::CloudQuery::of(expenses), platform::CloudSource::standard));
    }
    // One start of each first, so that every home has its files and fonts are cached.
    startOnce(plainHome.path(), url);
    startOnce(accountHome.path(), url);
    startOnce(accountHome.path(), nobody);

    std::map<std::string, std::vector<double>> times;
    for (int round = 0; round < rounds; ++round) {
        const double plain = startOnce(plainHome.path(), url);
        const double account = startOnce(accountHome.path(), url);
        const double offline = startOnce(accountHome.path(), nobody);
        if (plain < 0 || account < 0 || offline < 0) {
            std::fprintf(stderr, "a start failed (is there an X server?)\n");
            return 1;
        }
        times["none"].push_back(plain);
        times["account"].push_back(account);
        times["offline"].push_back(offline);
    }
    const double base = median(times["none"]);
    for (const char* name : {"none", "account", "offline"}) {
        // Also against the start without an account of the same round, so that the
        // machine's drift between rounds cancels out.
        std::vector<double> ratios;
        for (std::size_t i = 0; i < times[name].size(); ++i) {
            ratios.push_back(times[name][i] / times["none"][i]);
        }
        std::vector<double> v = times[name];
        std::sort(v.begin(), v.end());
        std::printf("%-8s first frame median %7.1f ms  min %7.1f  max %7.1f  ratio of medians %.3f  "
                    "median ratio in a round %.3f  (n=%zu)\n",
                    name, median(v), v.front(), v.back(), median(v) / base, median(ratios), v.size());
    }
    return 0;
}
