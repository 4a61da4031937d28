// The program killed with SIGKILL while it writes: the cache opens, passes its
// integrity check, and every write whose task completed reaches the service.

#include <csignal>
#include <random>
#include <set>

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "client_harness.h"
#include "cloud/local_cache.h"

namespace tallowick::test {
namespace {

using platform::CloudQuery;
using platform::CloudSource;

// The round count comes from TALLOWICK_KILL_ROUNDS when it is set, and is 50 otherwise. A set
// value that is not a number reads as 0, which runs no rounds, and the final check that some write
// completed then fails.
TEST(CloudClientKill, EveryCompletedWriteSurvivesAKill) {
    const int rounds = qEnvironmentVariableIsSet("TALLOWICK_KILL_ROUNDS")
                           ? qEnvironmentVariableIntValue("TALLOWICK_KILL_ROUNDS")
                           : 50;
    ServiceProcess service;
    service.start();
    QTemporaryDir home;
    QString uid;
    QString cacheFile;
    {
        // This client only creates the account and learns its uid and cache file, and it is
        // destroyed before any writer process starts.
        auto client = makeClient(home.path(), service.url());
        ASSERT_TRUE(waitFor([&] { return client->isReady(); }));
        uid = run(client->createAccount(QStringLiteral("kill@example.com"), QStringLiteral("secret-1"))).uid;
        cacheFile = client->cachePath(uid);
    }
    // A fixed seed makes the kill delays the same on every run.
    std::mt19937 random(20261216);
    std::set<int> completed;
    int next = 0;
    for (int round = 0; round < rounds; ++round) {
        // Half of the rounds write with the service up, half into the offline queue.
        const bool up = (round / 5) % 2 == 0;
        // Rounds 0–4 run with the service up, rounds 5–9 with it down, and so on in blocks of
        // five.
        if (up && !service.running()) {
            service.start(true);
        } else if (!up && service.running()) {
            service.stop();
        }
        QProcess writer;
        // The child runs this same test binary with --cloud-writer and starts numbering its writes
        // at `next`. Each "done n" line it prints marks a write whose task completed.
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--cloud-writer"), home.path(), service.url(), QString::number(next)});
        ASSERT_TRUE(writer.waitForStarted(5000));
        // Wait for the first completed write, then kill at a random moment after it.
        ASSERT_TRUE(waitFor([&] { return writer.canReadLine() || writer.state() != QProcess::Running; }))
            << writer.readAllStandardError().toStdString();
        // The kill comes 5 to 120 ms after the first output line appears.
        spin(std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 120)(random)));
        ::kill(static_cast<pid_t>(writer.processId()), SIGKILL);
        writer.waitForFinished(5000);
        // Output buffered before the kill is still readable here, and every "done n" line joins
        // `completed`.
        while (writer.canReadLine()) {
            const QByteArray line = writer.readLine().trimmed();
            if (line.startsWith("done ")) {
                const int n = line.mid(5).toInt();
                completed.insert(n);
                next = std::max(next, n + 1);
            }
        }
        // For example, if the last line was "done 7", `next` becomes 8 and then 9, so the number
        // 8, which may be half-written, is never reused.
        ++next; // the write in progress at the kill may or may not have landed
        QString aside;
        // `open` fills `aside` when it had to move a damaged file out of the way, so an empty
        // value means the killed writes left the cache intact.
        auto cache = plugins::cloudclient::LocalCache::open(cacheFile, &aside);
        EXPECT_TRUE(aside.isEmpty()) << "round " << round << ": the cache was damaged";
        EXPECT_EQ(cache->integrityCheck(), "ok") << "round " << round;
    }
    ASSERT_FALSE(completed.empty());
    if (!service.running()) {
        service.start(true);
    }
    {
        auto client = makeClient(home.path(), service.url());
        // A fresh client sends whatever is still queued and is given up to 30 s to do it.
        ASSERT_TRUE(waitFor([&] { return client->isReady() && client->cache()->pendingWrites().empty(); },
                            std::chrono::seconds(30)));
    }
    // The check uses a separate home, so the result comes from the service and not from this
    // device's cache.
    QTemporaryDir otherHome;
    auto other = makeClient(otherHome.path(), service.url());
    ASSERT_TRUE(waitFor([&] { return other->isReady(); }));
    run(other->signInWithPassword(QStringLiteral("kill@example.com"), QStringLiteral("secret-1")));
    auto onService = run(
        other->getQuery(CloudQuery::of(QStringLiteral("users/%1/expenses").arg(uid)), CloudSource::standard));
    std::set<int> stored;
    for (const auto& document : onService.documents) {
        stored.insert(static_cast<int>(document.fields.find("n")->asInteger()));
    }
    // Only completed writes are required; writes in progress at a kill may or may not be present.
    for (int n : completed) {
        EXPECT_TRUE(stored.count(n)) << "completed write " << n << " is not on the service";
    }
}

} // namespace
} // namespace tallowick::test
