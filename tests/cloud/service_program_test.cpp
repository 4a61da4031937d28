// The built program: options, refusals at start, admin commands, and several
// processes on one PostgreSQL database.

#include <map>

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QWebSocket>

#include "cloud_service_fixture.h"
#include "postgres_cluster.h"
#include "service_test_base.h"

using namespace tallowick::cloud;

namespace cloudtest {
namespace {

// Holds the exit code and captured output of one run. code is -1 when the run was killed after the
// timeout.
struct Run {
    int code;
    QString out;
    QString err;
};

// Runs the program to completion within 30 seconds. Output is read only after the program has
// exited.
Run runProgram(const QStringList& args) {
    QProcess p;
    p.start(CloudServiceFixture::binary(), args);
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return {-1, {}, {}};
    }
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

TEST(CloudProgram, HelpListsEveryOptionWithItsVariable) {
    const auto r = runProgram({QStringLiteral("--help")});
    EXPECT_EQ(r.code, 0);
    // The list mixes option names, environment variable names and the admin subcommand. Each must
    // appear in the help text on stdout.
    for (const char* option : {"--listen", "--database", "--public-url", "--mail-command", "--mail-from",
                               "TALLOWICK_CLOUD_MAIL_FROM", "--change-feed-retry", "--tls-cert", "--tls-key",
                               "TALLOWICK_CLOUD_LISTEN", "admin decide"}) {
        EXPECT_TRUE(r.out.contains(QString::fromLatin1(option))) << option;
    }
    // An unknown option must fail, with any nonzero code.
    EXPECT_NE(runProgram({QStringLiteral("--bogus")}).code, 0);
    // A sender on more than one line would let it write headers of its own.
    const auto twoLines =
        runProgram({QStringLiteral("--mail-from"), QStringLiteral("a@example.com\nBcc: b@example.com")});
    // Exit code 2 is the refusal at start for a bad option value, and stderr must name the option.
    EXPECT_EQ(twoLines.code, 2);
    EXPECT_TRUE(twoLines.err.contains(QStringLiteral("--mail-from"))) << twoLines.err.toStdString();
}

TEST(CloudProgram, WithoutTlsItRefusesAnyAddressButLoopback) {
    QTemporaryDir dir;
    // These are wildcard addresses for IPv4 and IPv6 plus one specific non-loopback address. Each
    // must exit with 2 and mention loopback on stderr.
    for (const char* listen : {"0.0.0.0:0", "[::]:0", "192.0.2.1:0"}) {
        const auto r = runProgram({QStringLiteral("--listen"), QString::fromLatin1(listen),
                                   QStringLiteral("--data-dir"), dir.path()});
        EXPECT_EQ(r.code, 2) << listen;
        EXPECT_TRUE(r.err.contains(QStringLiteral("loopback"))) << listen << " " << r.err.toStdString();
    }
}

TEST(CloudProgram, ADamagedDatabaseStopsTheStartAndIsLeftAsItIs) {
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/cloud.db");
    {
        // A real database with a page overwritten in the middle.
        CloudServiceFixture service;
        ASSERT_TRUE(service.start({QStringLiteral("sqlite:") + path, true, {}}))
            << service.errorString().toStdString();
        TestClient c(service.wsUrl());
        const auto uid = c.signUp("damage@example.com")["user"]["uid"].get<std::string>();
        // Two hundred documents of 300 characters make the file larger than eight 4096-byte pages,
        // as checked below. The page overwritten at offset 4 × 4096 therefore lies inside the
        // data.
        for (int i = 0; i < 200; ++i) {
            c.ok(ops::set, Json{{"path", "users/" + uid + "/expenses/e" + std::to_string(i)},
                                {"data", data({{"name", Value(std::string(300, 'n'))}})}});
        }
        service.stop();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_GT(f.size(), 8 * 4096);
    f.seek(4 * 4096);
    // Overwrites one whole 4096-byte page with a fixed byte.
    f.write(QByteArray(4096, '\x5a'));
    f.close();
    // Removing the write-ahead log and shared-memory files leaves the main file as the only copy,
    // so pages from the log cannot cover the damage.
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    QFile before(path);
    ASSERT_TRUE(before.open(QIODevice::ReadOnly));
    // The exact bytes are kept to show afterwards that the refused start wrote nothing to the
    // file.
    const QByteArray bytes = before.readAll();
    before.close();

    const auto r = runProgram({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                               QStringLiteral("--database"), QStringLiteral("sqlite:") + path});
    // Exit 1 is the failed start, and the message must say that the database is damaged or
    // unusable.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("damaged")) || r.err.contains(QStringLiteral("cannot be used")))
        << r.err.toStdString();
    QFile after(path);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), bytes);

    // Text that is no database at all.
    const QString junk = dir.path() + QStringLiteral("/junk.db");
    QFile j(junk);
    ASSERT_TRUE(j.open(QIODevice::WriteOnly));
    // This file has no database header at all. It too must stop the start and stay unchanged.
    j.write("these are not the pages you are looking for");
    j.close();
    const auto r2 = runProgram({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                QStringLiteral("--database"), QStringLiteral("sqlite:") + junk});
    EXPECT_EQ(r2.code, 1);
    QFile j2(junk);
    ASSERT_TRUE(j2.open(QIODevice::ReadOnly));
    EXPECT_EQ(j2.readAll(), QByteArray("these are not the pages you are looking for"));
}

QFile::Permissions permissionsOf(const QString& path) {
    // On Unix the User flags repeat the Owner ones for the file's owner, so they are removed and
    // only the Owner, Group and Other bits are compared. A file with mode 0600 yields ReadOwner |
    // WriteOwner.
    return QFileInfo(path).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

// The folder and the files hold addresses, password hashes and every document.
TEST(CloudProgram, DataFolderAndDatabaseFilesAreTheServiceUsersAloneWhateverTheUmask) {
    // A umask of 022 leaves new files readable by group and others, so the modes checked below
    // must come from the program itself. The old mask is put back at the end.
    const mode_t before = ::umask(022);
    CloudServiceFixture service;
    const QString db = service.dataDir() + QStringLiteral("/cloud.db");
    // The expected modes are 0700 for the folder and 0600 for the database and its -wal and -shm
    // files. An ASSERT inside the lambda returns only from the lambda.
    const auto check = [&](const char* when) {
        EXPECT_EQ(permissionsOf(service.dataDir()), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            << when;
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const QString file = db + QString::fromLatin1(suffix);
            ASSERT_TRUE(QFileInfo::exists(file)) << when << " " << suffix;
            EXPECT_EQ(permissionsOf(file), QFile::ReadOwner | QFile::WriteOwner) << when << " " << suffix;
        }
    };
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();
    {
        TestClient c(service.wsUrl());
        const auto uid = c.signUp("private@example.com")["user"]["uid"].get<std::string>();
        // A sign-up and a write make sure the database and its log files exist when they are
        // checked.
        c.ok(ops::set, Json{{"path", "users/" + uid}, {"data", data({{"id", Value(uid)}})}});
    }
    check("new");
    // Files left readable by an earlier version are closed at the next start.
    service.kill();
    // The files become 0644 and the folder 0755, the modes a plain 022 umask gives.
    const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    QFile::setPermissions(service.dataDir(), open | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        QFile::setPermissions(db + QString::fromLatin1(suffix), open);
    }
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();
    {
        TestClient c(service.wsUrl());
        // A sign-in after the restart shows that the tightened files still serve the existing
        // account.
        c.signIn("private@example.com");
    }
    check("existing");
    service.stop();
    ::umask(before);
}

// A pending request as a client writes it: created_at asks the server for its timestamp, and the
// fields the operator decides are null.
Json deletionRequest(const std::string& uid) {
    Json d = data({{"user_id", Value(uid)},
                   {"email", Value("gone@example.com")},
                   {"name", Value("")},
                   {"reason", Value("moving on")},
                   {"status", Value("pending")}});
    d["created_at"] = {{"server_timestamp", true}};
    d["decided_at"] = nullptr;
    d["admin_note"] = nullptr;
    return d;
}

TEST(CloudProgram, AdminCommandsDecideRequestsAndAccounts) {
    CloudServiceFixture service;
    ASSERT_TRUE(service.start()) << service.errorString().toStdString();
    TestClient a(service.wsUrl());
    const auto uidA = a.signUp("gone@example.com")["user"]["uid"].get<std::string>();
    TestClient b(service.wsUrl());
    const auto uidB = b.signUp("stays@example.com")["user"]["uid"].get<std::string>();
    a.ok(ops::set, Json{{"path", "users/" + uidA}, {"data", data({{"id", Value(uidA)}})}});
    a.ok(ops::set,
         Json{{"path", "users/" + uidA + "/expenses/e1"}, {"data", data({{"name", Value("Rent")}})}});
    b.ok(ops::set, Json{{"path", "users/" + uidB}, {"data", data({{"id", Value(uidB)}})}});
    // Both accounts now have a pending request, and A also owns documents that approval must
    // remove.
    a.ok(ops::set, Json{{"path", "deletion_requests/" + uidA}, {"data", deletionRequest(uidA)}});
    b.ok(ops::set, Json{{"path", "deletion_requests/" + uidB}, {"data", deletionRequest(uidB)}});
    TestClient anonymous(service.wsUrl());
    Json message = data({{"message", Value("Hello")},
                         {"email", Value("x@example.com")},
                         {"user_id", Value("")},
                         {"reason", Value("other")},
                         {"platform", Value("macOS")},
                         {"app_version", Value("1.0.0")},
                         {"created_at", Value("2026-03-01T14:05:09.123")},
                         {"status", Value("new")}});
    // This message comes from a signed-out socket, and the support command must print it.
    anonymous.ok(ops::add, Json{{"path", "support_messages"}, {"data", message}});

    const auto support = service.admin({QStringLiteral("support")});
    EXPECT_EQ(support.exitCode, 0);
    EXPECT_TRUE(support.out.contains(QStringLiteral("Hello")));
    const auto pending = service.admin({QStringLiteral("deletions")});
    // The command prints one output line per pending request, so two.
    EXPECT_EQ(pending.out.count(QLatin1Char('\n')), 2);

    // B's listener on its request sees the rejection.
    b.ok(ops::listen, Json{{"target", "document"}, {"path", "deletion_requests/" + uidB}});
    // The first event is the document's current state. It is consumed so that the next event is
    // the change made by the admin command.
    ASSERT_TRUE(b.event());
    const auto reject =
        service.admin({QStringLiteral("decide"), QString::fromStdString(uidB), QStringLiteral("reject"),
                       QStringLiteral("--note"), QStringLiteral("Open invoices")});
    // The admin command runs in its own process, yet the listener on the running service receives
    // the decision.
    EXPECT_EQ(reject.exitCode, 0) << reject.err.toStdString();
    auto rejected = b.event();
    ASSERT_TRUE(rejected);
    EXPECT_EQ((*rejected)["document"]["data"]["status"], "rejected");
    EXPECT_EQ((*rejected)["document"]["data"]["admin_note"], "Open invoices");
    EXPECT_TRUE((*rejected)["document"]["data"]["decided_at"].contains("timestamp"));
    // Deciding again finds nothing pending.
    EXPECT_EQ(
        service.admin({QStringLiteral("decide"), QString::fromStdString(uidB), QStringLiteral("approve")})
            .exitCode,
        1);

    const auto approve =
        service.admin({QStringLiteral("decide"), QString::fromStdString(uidA), QStringLiteral("approve")});
    EXPECT_EQ(approve.exitCode, 0) << approve.err.toStdString();
    // After approval B's own user document can still be read, and A's credentials no longer work.
    EXPECT_EQ(b.code(ops::get, Json{{"path", "users/" + uidB}}), "");
    EXPECT_EQ(b.code(ops::signIn, Json{{"email", "gone@example.com"}, {"password", "secret-pass"}}),
              "invalid-credential");
    // The documents are gone and the request reads "completed" for the operator.
    const auto after = service.admin({QStringLiteral("deletions")});
    // The approved request is no longer listed.
    EXPECT_FALSE(after.out.contains(QString::fromStdString(uidA)));
    TestClient again(service.wsUrl());
    // The address is free again, and signing up with it gives a new uid.
    const auto newUid = again.signUp("gone@example.com")["user"]["uid"].get<std::string>();
    EXPECT_NE(newUid, uidA);

    // Disabling with an upper-case form of the address still finds the account. Sign-in then
    // reports user-disabled until enable, and an unknown address exits with 1.
    EXPECT_EQ(service.admin({QStringLiteral("disable"), QStringLiteral("STAYS@example.com")}).exitCode, 0);
    EXPECT_EQ(b.code(ops::signIn, Json{{"email", "stays@example.com"}, {"password", "secret-pass"}}),
              "user-disabled");
    EXPECT_EQ(service.admin({QStringLiteral("enable"), QStringLiteral("stays@example.com")}).exitCode, 0);
    EXPECT_EQ(b.code(ops::signIn, Json{{"email", "stays@example.com"}, {"password", "secret-pass"}}), "");
    EXPECT_EQ(service.admin({QStringLiteral("disable"), QStringLiteral("nobody@example.com")}).exitCode, 1);
}

// Two service processes on one new PostgreSQL database.
class TwoServersOnOnePostgres : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skips when no PostgreSQL cluster is available. Otherwise each test gets a new database,
        // and both fixtures start on the same URL.
        auto* cluster = PostgresCluster::shared();
        if (!cluster) {
            GTEST_SKIP() << "PostgreSQL could not start here";
        }
        const QString url = cluster->createDatabase();
        ASSERT_TRUE(one.start({url, true, {}})) << one.errorString().toStdString();
        ASSERT_TRUE(two.start({url, true, {}})) << two.errorString().toStdString();
    }
    // Two separate service processes.
    CloudServiceFixture one, two;
};

TEST_F(TwoServersOnOnePostgres, ShareChanges) {
    TestClient reader(one.wsUrl());
    const auto account = reader.signUp("two@example.com");
    const auto uid = account["user"]["uid"].get<std::string>();
    TestClient writer(two.wsUrl());
    // A token issued by server one resumes the session on server two.
    writer.ok(ops::resume, Json{{"token", account["token"]}});
    reader.ok(ops::listen, Json{{"target", "query"}, {"path", "users/" + uid + "/expenses"}});
    ASSERT_TRUE(reader.event());
    std::int64_t last = 0;
    // Twenty writes go through server two, and last keeps the version of the final one.
    for (int i = 0; i < 20; ++i) {
        const auto v = writer
                           .ok(ops::set, Json{{"path", "users/" + uid + "/expenses/e" + std::to_string(i)},
                                              {"data", data({{"i", Value(i)}})}})["version"]
                           .get<std::int64_t>();
        last = v;
    }
    // Snapshots arrive in commit order until the last write is in.
    std::int64_t seen = 0;
    // One snapshot can cover several writes, so fewer than twenty may arrive. Versions must rise
    // strictly, and the snapshot at the last version holds all twenty documents.
    while (seen < last) {
        auto e = reader.event();
        ASSERT_TRUE(e) << "no snapshot after version " << seen;
        EXPECT_GT((*e)["version"].get<std::int64_t>(), seen);
        seen = (*e)["version"].get<std::int64_t>();
        if (seen == last) {
            EXPECT_EQ((*e)["documents"].size(), 20U);
        }
    }
}

TEST_F(TwoServersOnOnePostgres, WritingOneDocumentTellEveryListenerItsStateAtEachVersion) {
    CloudServiceFixture* servers[] = {&one, &two};
    TestClient first(one.wsUrl());
    const auto account = first.signUp("both@example.com");
    const std::string collection = "users/" + account["user"]["uid"].get<std::string>() + "/expenses";
    const std::string doc = collection + "/shared";

    // On each server a document listener and a query listener.
    std::vector<std::unique_ptr<TestClient>> readers;
    for (auto* s : servers) {
        auto r = std::make_unique<TestClient>(s->wsUrl());
        r->ok(ops::resume, Json{{"token", account["token"]}});
        r->ok(ops::listen, Json{{"target", "document"}, {"path", doc}});
        // Each listener's first event is its initial snapshot, and it is consumed here.
        ASSERT_TRUE(r->event());
        r->ok(ops::listen, Json{{"target", "query"}, {"path", collection}});
        ASSERT_TRUE(r->event());
        readers.push_back(std::move(r));
    }

    // Two sockets per server send their writes without waiting, so that commits of
    // both processes interleave, several writes to a commit.
    std::vector<std::unique_ptr<QWebSocket>> writers;
    // written maps each commit version to the data committed there. sent maps a writer index and
    // request id to the data sent, so that an answer can be matched to its write.
    std::map<std::int64_t, Json> written; // version -> the data it wrote
    std::map<std::pair<int, int>, Json> sent;
    int answers = 0;
    for (int w = 0; w < 4; ++w) {
        // Writers 0 and 2 go to server one, writers 1 and 3 to server two.
        auto s = openResumed(servers[w % 2]->wsUrl(), account["token"]);
        QObject::connect(s.get(), &QWebSocket::textMessageReceived, [&, w](const QString& text) {
            const Json m = Json::parse(text.toStdString());
            const int id = m["id"].get<int>();
            // Write requests use ids from 10 up, and answers with lower ids are not counted.
            if (id >= 10) {
                ++answers;
                ASSERT_TRUE(m.contains("result")) << text.toStdString();
                written[m["result"]["version"].get<std::int64_t>()] = sent.at({w, id});
            }
        });
        writers.push_back(std::move(s));
    }
    const int rounds = 40;
    // All 160 writes are sent at once, without waiting for answers.
    for (int i = 0; i < rounds; ++i) {
        for (int w = 0; w < 4; ++w) {
            const Json d = data({{"w", Value(w)}, {"i", Value(i)}});
            sent[{w, 10 + i}] = d;
            writers[w]->sendTextMessage(
                QString::fromStdString(encodeRequest(10 + i, ops::set, Json{{"path", doc}, {"data", d}})));
        }
    }
    QDeadlineTimer deadline(30000);
    // Waits up to 30 seconds for every answer. written then holds every version, and last is the
    // highest.
    while (answers < 4 * rounds && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    ASSERT_EQ(answers, 4 * rounds);
    const std::int64_t last = written.rbegin()->first;

    // Each snapshot shows the newest write at or before its version, versions rise,
    // and every listener ends at the last one.
    for (std::size_t r = 0; r < readers.size(); ++r) {
        // Keyed by the listener id in each event. A listener seen for the first time starts at 0.
        std::map<std::int64_t, std::int64_t> seen; // listener -> its newest version
        // A reader is behind until both of its listeners have reported and both have reached last.
        const auto behind = [&] {
            return seen.size() < 2 ||
                   std::any_of(seen.begin(), seen.end(), [&](const auto& l) { return l.second < last; });
        };
        while (behind()) {
            auto e = readers[r]->event();
            ASSERT_TRUE(e) << "server " << r + 1 << ": a listener did not reach version " << last;
            const auto listener = (*e)["listener"].get<std::int64_t>();
            const auto v = (*e)["version"].get<std::int64_t>();
            EXPECT_GT(v, seen[listener]) << "server " << r + 1;
            seen[listener] = v;
            // upper_bound finds the first write after v, so the entry before it is the newest
            // write at or before v. With writes at versions 5, 7 and 9, a snapshot at 8 must show
            // the data of version 7, and one at 4 fails the check.
            const auto newest = written.upper_bound(v);
            ASSERT_NE(newest, written.begin()) << "a snapshot before any write, version " << v;
            const Json& expected = std::prev(newest)->second;
            // A query event lists the collection, which holds only this one document.
            const Json shown =
                e->contains("document") ? (*e)["document"]["data"] : (*e)["documents"][0]["data"];
            EXPECT_EQ(shown, expected) << "server " << r + 1 << ", version " << v;
        }
    }
}

TEST_F(TwoServersOnOnePostgres, DisablingAnAccountEndsItsSessionsOnEveryServerAtOnce) {
    TestClient first(one.wsUrl());
    const auto account = first.signUp("off@example.com");
    const auto uid = account["user"]["uid"].get<std::string>();
    first.ok(ops::set, Json{{"path", "users/" + uid}, {"data", data({{"id", Value(uid)}})}});
    TestClient second(two.wsUrl());
    second.ok(ops::resume, Json{{"token", account["token"]}});
    first.ok(ops::listen, Json{{"target", "document"}, {"path", "users/" + uid}});
    ASSERT_TRUE(first.event());
    second.ok(ops::listen, Json{{"target", "query"}, {"path", "users/" + uid + "/expenses"}});
    ASSERT_TRUE(second.event());

    // The admin command runs in a separate process against the shared database.
    const auto disable = one.admin({QStringLiteral("disable"), QStringLiteral("off@example.com")});
    ASSERT_EQ(disable.exitCode, 0) << disable.err.toStdString();
    // Neither socket sends anything: the servers end the sessions on their own.
    for (auto* c : {&first, &second}) {
        // Waits up to 10 seconds for each session's listener to be ended.
        const auto ended = c->event(10000);
        ASSERT_TRUE(ended) << "no listen_error";
        EXPECT_EQ((*ended)["event"], "listen_error");
        EXPECT_EQ((*ended)["error"]["code"], "permission-denied");
        EXPECT_EQ(c->code(ops::get, Json{{"path", "users/" + uid}}), "permission-denied");
        EXPECT_EQ(c->code(ops::set, Json{{"path", "users/" + uid + "/expenses/e1"},
                                         {"data", data({{"name", Value("Rent")}})}}),
                  "permission-denied");
        EXPECT_EQ(c->code(ops::listen, Json{{"target", "document"}, {"path", "users/" + uid}}),
                  "permission-denied");
        // Once the session has ended, the old token no longer resumes on either server.
        EXPECT_EQ(c->code(ops::resume, Json{{"token", account["token"]}}), "unauthenticated");
    }
}

} // namespace
} // namespace cloudtest
