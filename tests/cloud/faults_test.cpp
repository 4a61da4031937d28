// The service killed with SIGKILL in the middle of writes: after a restart every
// acknowledged write is there and the engine finds its storage sound.

#include <random>
#include <set>

#include <QProcess>
#include <QWebSocket>

#include <sqlite3.h>

#include "cloud_service_fixture.h"
#include "postgres_cluster.h"
#include "service_test_base.h"

using namespace tallowick::cloud;

namespace cloudtest {
namespace {

// Rounds per engine (a PostgreSQL round costs a few times a SQLite one); the
// environment may change it.
int rounds(const std::string& engine) {
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number. Any value
    // not above zero therefore falls back to 100 rounds for "sqlite" and 50 for anything else.
    const int fromEnv = qEnvironmentVariableIntValue("TALLOWICK_CLOUD_FAULT_ROUNDS");
    return fromEnv > 0 ? fromEnv : engine == "sqlite" ? 100 : 50;
}

// Parameterised by engine name. Instantiated below with "sqlite" and "postgres".
class Faults : public ::testing::TestWithParam<std::string> {};

std::string sqliteIntegrity(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the handle is closed
        // before returning.
        sqlite3_close(db);
        return "cannot open";
    }
    std::string answer = "no answer";
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "null";
            return 0;
        },
        &answer, nullptr);
    sqlite3_close(db);
    return answer;
}

TEST_P(Faults, KilledDuringWritesKeepsEveryAcknowledgedWrite) {
    // Stays empty unless the engine is PostgreSQL, in which case it holds a fresh database from
    // the shared cluster.
    QString database;
    if (GetParam() == "postgres") {
        auto* cluster = PostgresCluster::shared();
        if (!cluster) {
            GTEST_SKIP() << "PostgreSQL could not start here";
        }
        database = cluster->createDatabase();
    }
    CloudServiceFixture service;
    const CloudServiceFixture::Options options{database, true, {}};
    ASSERT_TRUE(service.start(options)) << service.errorString().toStdString();
    std::string token, uid;
    {
        TestClient c(service.wsUrl());
        const auto account = c.signUp("faults@example.com");
        token = account["token"].get<std::string>();
        uid = account["user"]["uid"].get<std::string>();
    }
    // A fixed seed makes every run kill after the same sequence of acknowledgement counts.
    std::mt19937 random(20260301);
    std::set<std::string> acknowledged;
    for (int round = 0; round < rounds(GetParam()); ++round) {
        // Round 0 reuses the start made before sign-up. Later rounds restart the service after the
        // previous round's kill.
        if (round > 0) {
            ASSERT_TRUE(service.start(options))
                << "round " << round << ": " << service.errorString().toStdString();
        }
        TestClient check(service.wsUrl());
        check.ok(ops::resume, Json{{"token", token}});
        // Everything acknowledged so far survived the kills.
        const auto all = check.ok(ops::query, Json{{"path", "users/" + uid + "/expenses"}})["documents"];
        std::set<std::string> present;
        for (const auto& d : all) {
            present.insert(d["path"].get<std::string>());
        }
        for (const auto& p : acknowledged) {
            ASSERT_TRUE(present.count(p)) << "round " << round << " lost " << p;
        }

        // A raw socket lets all 40 writes go out without waiting for replies, so the kill lands
        // while some are still in flight.
        QWebSocket socket;
        std::map<RequestId, std::string> sent;
        int acks = 0;
        // The kill comes after 0 to 20 of the 40 writes are acknowledged. With 0, the service is
        // killed the first time the wait loop checks.
        const int killAfter = std::uniform_int_distribution<int>(0, 20)(random);
        QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString& text) {
            const auto m = decodeServerMessage(text.toStdString());
            // Only results whose id belongs to a set request (100 to 139) count. The hello (1) and
            // resume (2) replies are not in sent and are ignored. acknowledged builds up across
            // all rounds.
            if (m.kind == ServerMessage::Kind::Result && m.id && sent.count(*m.id)) {
                acknowledged.insert(sent[*m.id]);
                ++acks;
            }
        });
        socket.open(service.wsUrl());
        QDeadlineTimer connectDeadline(5000);
        while (socket.state() != QAbstractSocket::ConnectedState && !connectDeadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        }
        socket.sendTextMessage(QString::fromStdString(encodeRequest(1, ops::hello, Json{{"protocol", 1}})));
        socket.sendTextMessage(QString::fromStdString(encodeRequest(2, ops::resume, Json{{"token", token}})));
        for (int i = 0; i < 40; ++i) {
            const std::string path =
                "users/" + uid + "/expenses/r" + std::to_string(round) + "_" + std::to_string(i);
            // Ids start at 100 to keep writes apart from hello and resume. Paths carry the round
            // and the index, e.g. round 3, write 7 is ".../expenses/r3_7", so every round adds new
            // documents.
            sent[100 + i] = path;
            socket.sendTextMessage(QString::fromStdString(encodeRequest(
                100 + i, ops::set,
                Json{{"path", path}, {"data", data({{"name", Value(std::string(500, 'x'))}})}})));
        }
        // The 10 s deadline bounds the wait if fewer than killAfter acknowledgements ever arrive.
        QDeadlineTimer deadline(10000);
        while (acks < killAfter && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        }
        // The kill comes before the abort, so the service dies with replies still pending rather
        // than seeing a clean close.
        service.kill();
        socket.abort();
        // The SQLite file is checked while the service is down, straight after the kill.
        if (GetParam() == "sqlite") {
            ASSERT_EQ(sqliteIntegrity(service.dataDir() + QStringLiteral("/cloud.db")), "ok")
                << "round " << round;
        }
    }
    // One last restart checks the final round's writes, which no round start saw.
    ASSERT_TRUE(service.start(options));
    TestClient last(service.wsUrl());
    last.ok(ops::resume, Json{{"token", token}});
    const auto all = last.ok(ops::query, Json{{"path", "users/" + uid + "/expenses"}})["documents"];
    std::set<std::string> present;
    for (const auto& d : all) {
        present.insert(d["path"].get<std::string>());
        // Every document, acknowledged or not, must hold the full 500-character name: a write cut
        // by a kill is either absent or whole.
        EXPECT_EQ(d["data"]["name"].get<std::string>().size(), 500U);
    }
    for (const auto& p : acknowledged) {
        EXPECT_TRUE(present.count(p)) << "lost " << p;
    }
    // Keeps a run with no acknowledged write from passing the loss checks with nothing to check.
    EXPECT_GT(acknowledged.size(), 0U);
    // The service stops cleanly before pg_amcheck reads the database.
    service.stop();
    if (GetParam() == "postgres") {
        // amcheck over every index and table of the database.
        QProcess check;
        const QUrl url(database);
        QStringList args = {QStringLiteral("-h"),
                            PostgresCluster::shared()->socketDir(),
                            QStringLiteral("-U"),
                            QStringLiteral("tallowick"),
                            QStringLiteral("--install-missing"),
                            QStringLiteral("--heapallindexed"),
                            url.path().mid(1)};
        // --install-missing creates the amcheck extension if it is absent. --heapallindexed also
        // checks that every heap tuple has its index entries.
        check.start(PostgresCluster::binDir() + QStringLiteral("/pg_amcheck"), args);
        ASSERT_TRUE(check.waitForFinished(120000));
        EXPECT_EQ(check.exitCode(), 0)
            << check.readAllStandardOutput().toStdString() << check.readAllStandardError().toStdString();
    }
}

// engineName names each instance after its parameter.
INSTANTIATE_TEST_SUITE_P(Engines, Faults, ::testing::Values(std::string("sqlite"), std::string("postgres")),
                         ::cloudtest::engineName);

} // namespace
} // namespace cloudtest
