// The client against a real service: reads by source with the service up or
// down, latency compensation of writes and listeners, refusals, server
// timestamps, and the offline queue across restarts.

#include <algorithm>
#include <map>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "client_harness.h"
#include "cloud/local_cache.h"
#include "refusing_relay.h"

namespace tallowick::test {
namespace {

using platform::CloudFields;
using platform::CloudQuery;
using platform::CloudSource;
using platform::DocumentSnapshot;
using platform::QuerySnapshot;
using plugins::cloudclient::CloudClient;

constexpr char kPassword[] = "secret-1";

class CloudClientTest : public ::testing::Test {
  protected:
    void SetUp() override { service.start(); }

    std::unique_ptr<CloudClient> client(const QTemporaryDir& home) {
        auto c = makeClient(home.path(), service.url());
        EXPECT_TRUE(waitFor([&] { return c->isReady(); }));
        return c;
    }
    std::unique_ptr<CloudClient> newAccount(const QTemporaryDir& home, const QString& email) {
        auto c = client(home);
        run(c->createAccount(email, QString::fromLatin1(kPassword)));
        return c;
    }
    std::unique_ptr<CloudClient> signIn(const QTemporaryDir& home, const QString& email) {
        auto c = client(home);
        run(c->signInWithPassword(email, QString::fromLatin1(kPassword)));
        return c;
    }
    static QString userPath(const CloudClient& c, const QString& rest) {
        return QStringLiteral("users/%1/%2").arg(c.currentUser()->uid, rest);
    }
    void stopService(CloudClient& c) {
        service.stop();
        ASSERT_TRUE(waitFor([&] { return !c.isReady(); }));
        // The client knows it is offline once an attempt has failed.
        spin(std::chrono::milliseconds(100));
    }

    ServiceProcess service;
    QTemporaryDir home;
    QTemporaryDir otherHome;
};

std::string text(const DocumentSnapshot& s, const char* field) {
    const platform::CloudValue* v = s.fields.find(field);
    return v && v->text() ? *v->text() : std::string("<none>");
}

// ------------------------------------------------------------------ the case table

struct ReadCase {
    const char* name;
    // What the device did before the read: nothing, read it from the service, or wrote it itself.
    enum class Before { nothing, readFromService, wroteLocally } before;
    bool serviceUp;
    CloudSource source;
    // Expected: "unavailable", or the value of "name" with the two flags.
    const char* expectName;
    bool fromCache;
    bool pendingWrites;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class ReadCaseTest : public CloudClientTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadCaseTest, DocumentReadGivesDataAndFlags) {
    const ReadCase& c = GetParam();
    auto device = newAccount(home, QStringLiteral("case@example.com"));
    auto other = signIn(otherHome, QStringLiteral("case@example.com"));
    const QString path = userPath(*device, QStringLiteral("expenses/e1"));
    // The account holds "Rent", written by the other device.
    run(other->set(path, CloudFields{{"name", "Rent"}}));

    if (c.before == ReadCase::Before::readFromService) {
        run(device->getDocument(path, CloudSource::standard));
    }
    if (!c.serviceUp) {
        stopService(*device);
    }
    if (c.before == ReadCase::Before::wroteLocally) {
        auto written = device->set(path, CloudFields{{"name", "Gym"}});
        if (!c.serviceUp) {
            run(std::move(written)); // kept durably while offline
        }
    }
    try {
        DocumentSnapshot s = run(device->getDocument(path, c.source));
        EXPECT_STRNE(c.expectName, "unavailable") << c.name;
        EXPECT_EQ(text(s, "name"), c.expectName) << c.name;
        EXPECT_EQ(s.metadata.fromCache, c.fromCache) << c.name;
        EXPECT_EQ(s.metadata.hasPendingWrites, c.pendingWrites) << c.name;
    } catch (const platform::CloudError& e) {
        EXPECT_STREQ(c.expectName, "unavailable") << c.name << ": " << e.what();
        EXPECT_EQ(e.code(), QStringLiteral("unavailable")) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCaseTest,
    ::testing::Values(ReadCase{"never seen, up, default", ReadCase::Before::nothing, true,
                               CloudSource::standard, "Rent", false, false},
                      ReadCase{"never seen, up, cache", ReadCase::Before::nothing, true, CloudSource::cache,
                               "unavailable", true, false},
                      ReadCase{"never seen, down, default", ReadCase::Before::nothing, false,
                               CloudSource::standard, "unavailable", true, false},
                      ReadCase{"seen, up, cache", ReadCase::Before::readFromService, true, CloudSource::cache,
                               "Rent", true, false},
                      ReadCase{"seen, down, default", ReadCase::Before::readFromService, false,
                               CloudSource::standard, "Rent", true, false},
                      ReadCase{"seen, down, cache", ReadCase::Before::readFromService, false,
                               CloudSource::cache, "Rent", true, false},
                      ReadCase{"written offline, down, cache", ReadCase::Before::wroteLocally, false,
                               CloudSource::cache, "Gym", true, true},
                      ReadCase{"written offline, down, default", ReadCase::Before::wroteLocally, false,
                               CloudSource::standard, "Gym", true, true},
                      ReadCase{"written, up, cache at once", ReadCase::Before::wroteLocally, true,
                               CloudSource::cache, "Gym", true, true}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) {
                ch = '_';
            }
        }
        return name;
    });

// ------------------------------------------------------------------ listeners

struct Seen {
    std::vector<std::string> names; // "name" of every document, in order
    bool fromCache;
    bool pendingWrites;
};

// The program holds the connection until its window has shown: nothing is opened
// before the release, and a release made before initialize() takes effect with it.
// A read that waits for the service opens it at once.
TEST_F(CloudClientTest, HeldConnectionOpensOnlyWhenReleasedOrNeeded) {
    {
        QTemporaryDir dir;
        plugins::cloudclient::ClientSettings settings;
        settings.dataDir = QDir(dir.path()).filePath(QStringLiteral("data"));
        settings.configDir = QDir(dir.path()).filePath(QStringLiteral("config"));
        settings.useKeyring = false;
        settings.holdConnection = true;
        CloudClient c(settings);
        run(c.initialize(platform::CloudOptions{service.url(), {}, {}, {}}));
        // Signed out, the service itself refuses the read: it was reached.
        try {
            (void)run(c.getDocument(QStringLiteral("support_messages/none"), CloudSource::standard));
            ADD_FAILURE() << "the read was not refused";
        } catch (const platform::CloudError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("permission-denied"));
        }
        EXPECT_TRUE(c.isReady());
    }
    for (const bool releaseFirst : {false, true}) {
        SCOPED_TRACE(releaseFirst ? "released before initialize" : "released after initialize");
        QTemporaryDir dir;
        plugins::cloudclient::ClientSettings settings;
        settings.dataDir = QDir(dir.path()).filePath(QStringLiteral("data"));
        settings.configDir = QDir(dir.path()).filePath(QStringLiteral("config"));
        settings.useKeyring = false;
        settings.reconnect.firstPause = std::chrono::milliseconds(50);
        settings.holdConnection = true;
        CloudClient c(settings);
        if (releaseFirst) {
            c.releaseConnection();
        }
        run(c.initialize(platform::CloudOptions{service.url(), {}, {}, {}}));
        if (!releaseFirst) {
            spin(std::chrono::milliseconds(300));
            EXPECT_FALSE(c.isReady());
            c.releaseConnection();
        }
        ASSERT_TRUE(waitFor([&] { return c.isReady(); }));
        run(c.createAccount(QStringLiteral("held%1@example.com").arg(int(releaseFirst)),
                            QString::fromLatin1(kPassword)));
        EXPECT_TRUE(c.currentUser().has_value());
    }
}

TEST_F(CloudClientTest, ListenerSeesWriteAtOnceThenOnlyDataChanges) {
    auto device = newAccount(home, QStringLiteral("listen@example.com"));
    auto other = signIn(otherHome, QStringLiteral("listen@example.com"));
    const QString expenses = userPath(*device, QStringLiteral("expenses"));
    std::vector<Seen> seen;
    auto listener = device->listenQuery(
        CloudQuery::of(expenses),
        [&](const QuerySnapshot& s) {
            Seen entry{{}, s.metadata.fromCache, s.metadata.hasPendingWrites};
            for (const auto& d : s.documents) {
                entry.names.push_back(text(d, "name"));
            }
            seen.push_back(entry);
        },
        [](const platform::CloudError&) {});
    ASSERT_TRUE(waitFor([&] { return seen.size() == 1; }));
    EXPECT_TRUE(seen[0].names.empty());
    EXPECT_FALSE(seen[0].fromCache); // nothing known locally: the first result is the service's

    // A local write: reported at once with pending writes; its confirmation changes
    // the metadata alone and is not reported.
    auto write = device->set(expenses + QStringLiteral("/a"), CloudFields{{"name", "Rent"}});
    ASSERT_TRUE(waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[1].names, std::vector<std::string>{"Rent"});
    EXPECT_TRUE(seen[1].pendingWrites);
    run(std::move(write));
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(seen.size(), 2u);

    // Another device's write arrives through the service.
    run(other->set(expenses + QStringLiteral("/b"), CloudFields{{"name", "Gym"}}));
    ASSERT_TRUE(waitFor([&] { return seen.size() == 3; }));
    EXPECT_EQ(seen[2].names, (std::vector<std::string>{"Rent", "Gym"}));
    EXPECT_FALSE(seen[2].fromCache);
    EXPECT_FALSE(seen[2].pendingWrites);

    // Going offline changes nothing visible; an offline write shows from the cache.
    stopService(*device);
    EXPECT_EQ(seen.size(), 3u);
    run(device->deleteDocument(expenses + QStringLiteral("/a")));
    ASSERT_TRUE(waitFor([&] { return seen.size() == 4; }));
    EXPECT_EQ(seen[3].names, std::vector<std::string>{"Gym"});
    EXPECT_TRUE(seen[3].pendingWrites);
    EXPECT_TRUE(seen[3].fromCache);

    // Back online the queued delete reaches the service.
    service.start(true);
    ASSERT_TRUE(waitFor([&] { return device->isReady() && device->cache()->pendingWrites().empty(); }));
    QuerySnapshot onService = run(other->getQuery(CloudQuery::of(expenses), CloudSource::standard));
    ASSERT_EQ(onService.documents.size(), 1u);
    EXPECT_EQ(onService.documents[0].id, QStringLiteral("b"));
}

TEST_F(CloudClientTest, RefusedWriteIsRolledBackAndFailsItsTask) {
    auto device = newAccount(home, QStringLiteral("refused@example.com"));
    const QString path = userPath(*device, QStringLiteral("expenses/e1"));
    run(device->set(path, CloudFields{{"name", "Rent"}}));
    std::vector<std::string> seen;
    auto listener = device->listenDocument(
        path, [&](const DocumentSnapshot& s) { seen.push_back(s.exists ? text(s, "name") : "<missing>"); },
        [](const platform::CloudError&) {});
    ASSERT_TRUE(waitFor([&] { return seen.size() == 1; }));

    // "update" of a field of a document that does not exist is refused by the service.
    const QString missing = userPath(*device, QStringLiteral("expenses/none"));
    try {
        run(device->update(missing, CloudFields{{"name", "X"}}));
        ADD_FAILURE() << "the update should fail";
    } catch (const platform::CloudError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("not-found"));
    }

    // A write the rules refuse: shown at once, then rolled back.
    const QString foreign = QStringLiteral("users/somebody-else/expenses/e1");
    std::vector<std::string> foreignSeen;
    auto foreignListener = device->listenDocument(
        foreign,
        [&](const DocumentSnapshot& s) { foreignSeen.push_back(s.exists ? text(s, "name") : "<missing>"); },
        [&](const platform::CloudError& e) { foreignSeen.push_back("error " + e.code().toStdString()); });
    ASSERT_TRUE(waitFor([&] { return !foreignSeen.empty(); }));
    EXPECT_EQ(foreignSeen[0], "error permission-denied");

    auto write = device->set(path, CloudFields{{"name", "Gym"}, {"bad", CloudFields{}}});
    try {
        run(device->set(foreign, CloudFields{{"name", "Theirs"}}));
        ADD_FAILURE() << "the write should be refused";
    } catch (const platform::CloudError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("permission-denied"));
    }
    run(std::move(write));
    EXPECT_THROW(run(device->getDocument(foreign, CloudSource::cache)), platform::CloudError);
    EXPECT_TRUE(device->cache()->pendingWrites().empty());
    EXPECT_EQ(seen.back(), "Gym");
}

TEST_F(CloudClientTest, ServerTimestampIsNullUntilConfirmed) {
    auto device = newAccount(home, QStringLiteral("time@example.com"));
    const QString path = userPath(*device, QStringLiteral("savingsGoals/g1"));
    std::vector<DocumentSnapshot> seen;
    auto listener = device->listenDocument(
        path, [&](const DocumentSnapshot& s) { seen.push_back(s); }, [](const platform::CloudError&) {});
    ASSERT_TRUE(waitFor([&] { return seen.size() == 1; }));
    EXPECT_FALSE(seen[0].exists);

    auto write =
        device->set(path, CloudFields{{"name", "Bike"}, {"at", platform::CloudValue::serverTimestamp()}});
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }));
    ASSERT_NE(seen[1].fields.find("at"), nullptr);
    EXPECT_TRUE(seen[1].fields.find("at")->isNull());
    EXPECT_TRUE(seen[1].metadata.hasPendingWrites);
    run(std::move(write));
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 3; }));
    const platform::CloudValue* at = seen[2].fields.find("at");
    ASSERT_NE(at, nullptr);
    ASSERT_EQ(at->kind(), platform::CloudValue::Kind::timestamp);
    EXPECT_GT(at->asTimestamp().micros, 0);
    EXPECT_FALSE(seen[2].metadata.hasPendingWrites);
    // The service holds the same time.
    DocumentSnapshot fresh = run(device->getDocument(path, CloudSource::standard));
    EXPECT_EQ(*fresh.fields.find("at"), *at);
}

TEST_F(CloudClientTest, OfflineWritesReachTheServiceOnceAfterRestart) {
    QString uid;
    {
        auto device = newAccount(home, QStringLiteral("offline@example.com"));
        uid = device->currentUser()->uid;
        run(device->getQuery(CloudQuery::of(userPath(*device, QStringLiteral("expenses"))),
                             CloudSource::standard));
        stopService(*device);
        run(device->add(userPath(*device, QStringLiteral("expenses")), CloudFields{{"name", "Rent"}}));
        run(device->add(userPath(*device, QStringLiteral("expenses")), CloudFields{{"name", "Gym"}}));
    }
    {
        // Restarted without the service: signed in from the saved session, the
        // account's data from the cache, the writes still queued.
        auto device = makeClient(home.path(), service.url());
        ASSERT_TRUE(waitFor([&] { return device->currentUser().has_value(); }));
        EXPECT_EQ(device->currentUser()->uid, uid);
        QuerySnapshot cached = run(device->getQuery(
            CloudQuery::of(QStringLiteral("users/%1/expenses").arg(uid)), CloudSource::standard));
        EXPECT_EQ(cached.documents.size(), 2u);
        EXPECT_TRUE(cached.metadata.fromCache);
        EXPECT_TRUE(cached.metadata.hasPendingWrites);
    }
    service.start(true);
    {
        auto device = makeClient(home.path(), service.url());
        ASSERT_TRUE(waitFor([&] { return device->isReady() && device->cache()->pendingWrites().empty(); }));
    }
    // A second device sees both, once each.
    auto other = signIn(otherHome, QStringLiteral("offline@example.com"));
    QuerySnapshot onService = run(other->getQuery(
        CloudQuery::of(QStringLiteral("users/%1/expenses").arg(uid)).orderBy("name"), CloudSource::standard));
    ASSERT_EQ(onService.documents.size(), 2u);
    EXPECT_EQ(text(onService.documents[0], "name"), "Gym");
    EXPECT_EQ(text(onService.documents[1], "name"), "Rent");
    EXPECT_FALSE(onService.metadata.fromCache);
}

// A write that needs the service's acknowledgement completes only with it; without the service it
// is in the view while it waits, fails with "unavailable" past the bound, is rolled back, and is
// not sent when the service is back.
TEST_F(CloudClientTest, AcknowledgedWritesCompleteOnlyWithTheServicesAnswer) {
    auto device = newAccount(home, QStringLiteral("ack@example.com"));
    const QString profile = QStringLiteral("users/") + device->currentUser()->uid;
    run(device->setAcknowledged(profile, CloudFields{{"id", "first"}}));
    EXPECT_TRUE(device->cache()->pendingWrites().empty());
    DocumentSnapshot seen = run(device->getDocument(profile, CloudSource::cache));
    EXPECT_EQ(text(seen, "id"), "first");
    EXPECT_FALSE(seen.metadata.hasPendingWrites);

    stopService(*device);
    auto code = [&](auto task) {
        try {
            run(std::move(task));
        } catch (const platform::CloudError& e) {
            return e.code().toStdString();
        }
        return std::string("completed");
    };
    auto waiting = device->setAcknowledged(profile, CloudFields{{"id", "second"}});
    EXPECT_EQ(text(run(device->getDocument(profile, CloudSource::cache)), "id"), "second");
    EXPECT_EQ(code(std::move(waiting)), "unavailable");
    EXPECT_EQ(code(device->updateAcknowledged(profile, CloudFields{{"id", "third"}})), "unavailable");
    EXPECT_EQ(
        code(device->addAcknowledged(QStringLiteral("support_messages"), CloudFields{{"message", "hi"}})),
        "unavailable");
    EXPECT_TRUE(device->cache()->pendingWrites().empty());
    seen = run(device->getDocument(profile, CloudSource::cache));
    EXPECT_EQ(text(seen, "id"), "first");
    EXPECT_FALSE(seen.metadata.hasPendingWrites);
    // A queued write beside them is kept, and is the only one that arrives.
    run(device->setMerge(profile, CloudFields{{"currency", "EUR"}}));

    service.start(true);
    ASSERT_TRUE(waitFor([&] { return device->isReady() && device->cache()->pendingWrites().empty(); }));
    auto other = signIn(otherHome, QStringLiteral("ack@example.com"));
    const DocumentSnapshot onService = run(other->getDocument(profile, CloudSource::standard));
    EXPECT_EQ(text(onService, "id"), "first");
    EXPECT_EQ(text(onService, "currency"), "EUR");
}

// A push started and dropped (the settings' profile merge) waits for its write: when the client
// ends first, the write must still end, or its task never finishes.
TEST_F(CloudClientTest, WritesWaitingWhenTheClientEndsFinishAllTheSame) {
    auto device = newAccount(home, QStringLiteral("ends@example.com"));
    const QString profile = QStringLiteral("users/") + device->currentUser()->uid;
    auto queued = std::make_shared<detail::Outcome<void>>();
    auto acknowledged = std::make_shared<detail::Outcome<void>>();
    auto queuedTask = detail::settle(device->setMerge(profile, CloudFields{{"currency", "EUR"}}), queued);
    auto acknowledgedTask =
        detail::settle(device->setAcknowledged(profile, CloudFields{{"id", "x"}}), acknowledged);
    device.reset();
    ASSERT_TRUE(waitFor([&] { return queued->done && acknowledged->done; }, std::chrono::seconds(3)))
        << "a write of an ended client never finished";
    // Kept in the cache, the queued one goes out at the next start; the other was never confirmed.
    EXPECT_FALSE(queued->error);
    try {
        if (acknowledged->error)
            std::rethrow_exception(acknowledged->error);
        ADD_FAILURE() << "an unconfirmed write was reported done";
    } catch (const platform::CloudError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("unavailable"));
    }
}

TEST_F(CloudClientTest, LongOfflineQueueArrivesInOrder) {
    auto device = newAccount(home, QStringLiteral("queue@example.com"));
    auto day = [&](int d) {
        return userPath(*device,
                        QStringLiteral("burnHistory/2026-03-%1").arg(d + 1, 2, 10, QLatin1Char('0')));
    };
    constexpr int days = 30;
    constexpr int count = 600;
    stopService(*device);
    // More writes than the service takes at once from one socket: past its burst it
    // turns writes away for their rate, and each day must still end on its last write.
    for (int n = 0; n < count; ++n) {
        run(device->set(day(n % days), CloudFields{{"n", n}}));
    }
    service.start(true);
    ASSERT_TRUE(waitFor([&] { return device->isReady() && device->cache()->pendingWrites().empty(); },
                        std::chrono::seconds(60)));
    auto other = signIn(otherHome, QStringLiteral("queue@example.com"));
    QuerySnapshot onService =
        run(other->getQuery(CloudQuery::of(userPath(*device, QStringLiteral("burnHistory"))).orderBy("n"),
                            CloudSource::standard));
    ASSERT_EQ(onService.documents.size(), static_cast<std::size_t>(days));
    for (int d = 0; d < days; ++d) {
        EXPECT_EQ(onService.documents[d].fields.find("n")->asInteger(), count - days + d);
    }
}

// Past its request rate the service answers a write with "resource-exhausted"
// and applies nothing: the write goes again later, and no later write to the
// same document may land before it.
TEST_F(CloudClientTest, WritesRefusedForTheRateKeepEachDocumentsOrder) {
    int sets = 0;
    RefusingRelay relay(
        service.url(), [&](const cloud::Request& request) { return request.op == "set" && ++sets % 5 == 2; });
    auto device = makeClient(home.path(), relay.url());
    ASSERT_TRUE(waitFor([&] { return device->isReady(); }));
    run(device->createAccount(QStringLiteral("rate@example.com"), QString::fromLatin1(kPassword)));
    const QString base = userPath(*device, QStringLiteral("burnHistory/2026-03-0"));
    constexpr int documents = 3;
    constexpr int count = 60;
    std::vector<QCoro::Task<void>> writes;
    for (int n = 0; n < count; ++n) {
        writes.push_back(device->set(base + QString::number(1 + n % documents), CloudFields{{"n", n}}));
    }
    for (auto& write : writes) {
        run(std::move(write));
    }
    ASSERT_TRUE(waitFor([&] { return device->cache()->pendingWrites().empty(); }));
    EXPECT_GT(relay.refusals(), 0);

    std::map<std::string, std::vector<std::int64_t>> landed;
    for (const RefusingRelay::Passed& passed : relay.passedWrites()) {
        landed[passed.path].push_back(passed.data.at("n").at("int").get<std::int64_t>());
    }
    ASSERT_EQ(landed.size(), static_cast<std::size_t>(documents));
    for (const auto& [path, values] : landed) {
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << path << " got its writes out of order";
    }
    auto other = signIn(otherHome, QStringLiteral("rate@example.com"));
    for (int d = 0; d < documents; ++d) {
        DocumentSnapshot onService =
            run(other->getDocument(base + QString::number(1 + d), CloudSource::standard));
        ASSERT_TRUE(onService.exists);
        EXPECT_EQ(onService.fields.find("n")->asInteger(), count - documents + d);
    }
}

} // namespace
} // namespace tallowick::test
