// Figures of the cloud service on loopback, each against a floor measured in the
// same interleaved run (a request the service answers without its database):
//   set + acknowledgement on SQLite (target p50 <= 2 ms), a query of 500 documents
//   (target <= 10 ms), a sign-in at the INTERACTIVE Argon2id limits, and a listener's
//   delivery under the load of 200 sockets (target p99 <= 50 ms).
//   bench_cloud_service_bench [--postgres | --postgres-fsync] [--load-seconds N] [--load-threads N] [--only
//   load]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QCoreApplication>

#include "bench_help.h"
#include "cloud_service_fixture.h"
#include "load_driver.h"
#include "postgres_cluster.h"
#include "test_client.h"

using namespace tallowick::cloud;
using cloudtest::TestClient;

namespace {

double ms(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Stats {
    std::vector<double> samples;
    double pct(double p) {
        std::sort(samples.begin(), samples.end());
        return samples.empty()
                   ? 0
                   : samples[std::min(samples.size() - 1, static_cast<std::size_t>(samples.size() * p))];
    }
};

// From sending a request to its answer's arrival (the client's decoding is left out).
template <typename F> double timed(TestClient& c, F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return ms(c.lastArrival() - start);
}

// The disk's own flush times during a run: a small write and fdatasync beside the
// service's database every few milliseconds. An acknowledged write waits for such a
// flush, so these bound from below what the service can answer on this machine.
class FlushProbe {
  public:
    explicit FlushProbe(const QString& folder) {
        const QByteArray path = (folder + QStringLiteral("/flush-probe")).toLocal8Bit();
        fd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        ::unlink(path.constData());
        if (fd_ >= 0) {
            thread_ = std::thread([this] { run(); });
        }
    }
    ~FlushProbe() { stop(); }
    Stats stop() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        return flushes_;
    }

  private:
    void run() {
        const std::string block(4096, 'x');
        for (std::size_t i = 0; !stop_; ++i) {
            if (::pwrite(fd_, block.data(), block.size(), static_cast<off_t>((i % 64) * block.size())) < 0) {
                return;
            }
            const auto start = std::chrono::steady_clock::now();
            ::fdatasync(fd_);
            flushes_.samples.push_back(ms(std::chrono::steady_clock::now() - start));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    Stats flushes_;
};

} // namespace

int main(int argc, char** argv) {
    tallowick::bench::answerHelp(
        argc, argv,
        "usage: bench_cloud_service_bench [--postgres | --postgres-fsync] [--load-seconds N]\n"
        "                                 [--load-threads N] [--only set|query|sign-in|load]\n"
        "  Figures of the cloud service on loopback, each against a floor measured in the\n"
        "  same interleaved run: set + acknowledgement, a query of 500 documents, a\n"
        "  sign-in, and a listener's delivery under the load of 200 sockets.\n"
        "  --postgres         a private PostgreSQL cluster (no fsync) instead of SQLite\n"
        "  --postgres-fsync   the same, with commits flushed to disk\n"
        "  --load-seconds N   length of the load part (default 30)\n"
        "  --load-threads N   client threads of the load part (default 4)\n"
        "  --only PART        run one part (set and query share a service)\n");
    // The same heap settings as the service: a few hundred KiB received per answer
    // must not be faulted in anew each time, or the figures would be this program's.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // --postgres: the tests' private cluster as they run it (no fsync); with
    // --postgres-fsync its commits are flushed to disk as SQLite's are.
    const bool postgresFsync = args.contains(QStringLiteral("--postgres-fsync"));
    const bool postgres = postgresFsync || args.contains(QStringLiteral("--postgres"));
    int loadSeconds = 30;
    if (const auto i = args.indexOf(QStringLiteral("--load-seconds")); i > 0 && i + 1 < args.size()) {
        loadSeconds = args[i + 1].toInt();
    }
    int loadThreads = 4;
    if (const auto i = args.indexOf(QStringLiteral("--load-threads")); i > 0 && i + 1 < args.size()) {
        loadThreads = args[i + 1].toInt();
    }
    // --only set|query|sign-in|load runs one part (set and query share a service).
    QString only;
    if (const auto i = args.indexOf(QStringLiteral("--only")); i > 0 && i + 1 < args.size()) {
        only = args[i + 1];
    }
    const auto want = [&](const char* part) { return only.isEmpty() || only == QLatin1String(part); };
    QString database;
    if (postgres) {
        if (postgresFsync) {
            qputenv("TALLOWICK_POSTGRES_DURABLE", "1");
        }
        auto* cluster = PostgresCluster::shared();
        if (!cluster) {
            std::fprintf(stderr, "PostgreSQL: %s\n", PostgresCluster::lastError().toLocal8Bit().constData());
            return 1;
        }
        database = cluster->createDatabase();
    }
    const char* engine = !postgres       ? "SQLite (WAL, synchronous=FULL)"
                         : postgresFsync ? "PostgreSQL 15 (fsync on)"
                                         : "PostgreSQL 15 (the tests' cluster: fsync off)";
    std::printf("engine: %s\n", engine);

    if (want("set") || want("query")) {
        CloudServiceFixture service;
        if (!service.start({database, true, {}})) {
            std::fprintf(stderr, "%s\n", service.errorString().toLocal8Bit().constData());
            return 1;
        }
        auto client = std::make_unique<TestClient>(service.wsUrl());
        const auto account = client->signUp("bench@example.com");
        const auto uid = account["user"]["uid"].get<std::string>();
        // A socket may send 200 requests at once and 100 a second after that: a new one
        // every 80 rounds keeps the figures clear of the rate limit.
        int used = 0;
        const auto fresh = [&]() -> TestClient& {
            if (++used % 80 == 0) {
                client = std::make_unique<TestClient>(service.wsUrl());
                client->ok(ops::resume, Json{{"token", account["token"]}});
            }
            return *client;
        };

        // Set + acknowledgement, interleaved with the floor.
        Stats set, floor;
        for (int i = 0; i < 1500; ++i) {
            TestClient& c = fresh();
            set.samples.push_back(timed(c, [&] {
                c.ok(ops::set, Json{{"path", "users/" + uid + "/expenses/e" + std::to_string(i % 50)},
                                    {"data", {{"name", "Rent"}, {"amount", {{"double", 900.0 + i}}}}}});
            }));
            floor.samples.push_back(timed(c, [&] { c.code(ops::unlisten, Json{{"listener", 1}}); }));
        }
        const double floorP50 = floor.pct(0.5);
        std::printf(
            "set + ack:      p50 %.3f ms  p99 %.3f ms   (floor p50 %.3f ms; p50 = %.1f x floor)  target "
            "p50 <= 2 ms\n",
            set.pct(0.5), set.pct(0.99), floorP50, set.pct(0.5) / floorP50);

        // A query of 500 documents.
        for (int i = 0; i < 500; ++i) {
            fresh().ok(ops::set,
                       Json{{"path", "users/" + uid + "/burnHistory/d" + std::to_string(i)},
                            {"data", {{"date", "2026-01-01"}, {"daily_amount", {{"double", 30.0}}}}}});
        }
        Stats query, floor2;
        for (int i = 0; i < 200; ++i) {
            TestClient& c = fresh();
            query.samples.push_back(timed(c, [&] {
                c.ok(ops::query, Json{{"path", "users/" + uid + "/burnHistory"},
                                      {"order_by", {{"field", "date"}, {"direction", "desc"}}},
                                      {"limit", 500}});
            }));
            floor2.samples.push_back(timed(c, [&] { c.code(ops::unlisten, Json{{"listener", 1}}); }));
        }
        std::printf("query of 500:   p50 %.3f ms  p99 %.3f ms   (floor p50 %.3f ms)  target <= 10 ms\n",
                    query.pct(0.5), query.pct(0.99), floor2.pct(0.5));
        service.stop();
    }

    if (want("sign-in")) {
        // Sign-in at the real limits.
        CloudServiceFixture real;
        if (!real.start(
                {database.isEmpty() ? QString() : PostgresCluster::shared()->createDatabase(), false, {}})) {
            std::fprintf(stderr, "%s\n", real.errorString().toLocal8Bit().constData());
            return 1;
        }
        TestClient r(real.wsUrl());
        r.signUp("argon@example.com", "correct horse battery");
        Stats signIn, floor3;
        for (int i = 0; i < 20; ++i) {
            signIn.samples.push_back(
                timed(r, [&] { r.signIn("argon@example.com", "correct horse battery"); }));
            floor3.samples.push_back(timed(r, [&] { r.code(ops::unlisten, Json{{"listener", 1}}); }));
        }
        std::printf("sign-in:        p50 %.1f ms  p99 %.1f ms   (floor p50 %.3f ms; Argon2id INTERACTIVE)\n",
                    signIn.pct(0.5), signIn.pct(0.99), floor3.pct(0.5));
        real.stop();
    }

    if (want("load")) {
        // A listener's delivery under load.
        CloudServiceFixture loaded;
        // The driver's 200 sockets, all from 127.0.0.1, stand for 200 clients.
        if (!loaded.start({database.isEmpty() ? QString() : PostgresCluster::shared()->createDatabase(),
                           true,
                           {QStringLiteral("--max-connections-per-address"), QStringLiteral("1000")}})) {
            return 1;
        }
        TestClient l(loaded.wsUrl());
        const auto la = l.signUp("load@example.com");
        cloudtest::LoadOptions load;
        load.seconds = loadSeconds;
        load.threads = loadThreads;
        FlushProbe probe(loaded.dataDir());
        const auto result = cloudtest::runLoad(loaded.wsUrl(), la["token"].get<std::string>(),
                                               la["user"]["uid"].get<std::string>(), load);
        Stats flushes = probe.stop();
        std::printf(
            "load (200 sockets x 20 writes/s x %d s, driver on %d threads): %lld writes (%.0f/s), %s\n"
            "  write -> listener p50 %.2f ms  p99 %.2f ms  max %.2f ms  target p99 <= 50 ms\n"
            "  write -> ack p50 %.2f ms  p99 %.2f ms; commit time -> listener p50 %.2f ms  p99 %.2f ms;"
            " driver's send lateness p99 %.2f ms\n",
            loadSeconds, result.threads, static_cast<long long>(result.writes),
            static_cast<double>(result.writes) / result.seconds,
            result.complete ? "nothing lost" : "INCOMPLETE", result.p50Ms, result.p99Ms, result.maxMs,
            result.ackP50Ms, result.ackP99Ms, result.afterCommitP50Ms, result.afterCommitP99Ms,
            result.sendLateP99Ms);
        const double longest = flushes.pct(1.0);
        if (!flushes.samples.empty()) {
            std::printf(
                "  the disk meanwhile (4 KiB + fdatasync every 5 ms beside the database, %zu flushes): "
                "p50 %.2f ms  p99 %.2f ms  max %.1f ms\n",
                flushes.samples.size(), flushes.pct(0.5), flushes.pct(0.99), longest);
        }
        if (!result.complete) {
            return 1;
        }
    }
    return 0;
}
