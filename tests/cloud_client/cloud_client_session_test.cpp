// Accounts on the device: where the session is kept, the remembered sign-in,
// sign-out with writes still queued, damaged files, the service address, and
// how long a default-source read waits.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "client_harness.h"
#include "cloud/service_address.h"

namespace tallowick::test {
namespace {

using platform::CloudFields;
using platform::CloudQuery;
using platform::CloudSource;
using plugins::cloudclient::CloudClient;

// The password is distinctive so that the file scan below can search every file for its bytes.
const QString kPassword = QStringLiteral("unusual-password-73");

// This is the session file the tests inspect, overwrite, copy and expect to be removed.
QString sessionFile(const QTemporaryDir& home) {
    return home.filePath(QStringLiteral("config/cloud_session.json"));
}

class CloudSessionTest : public ::testing::Test {
  protected:
    void SetUp() override { service.start(); }
    // The helper waits for the client to be ready, then either creates the account or signs in to
    // an existing one with the shared password. It uses EXPECT rather than ASSERT because ASSERT
    // cannot be used in a function that returns a value.
    std::unique_ptr<CloudClient> signedIn(const QString& email, bool create = true) {
        auto c = makeClient(home.path(), service.url());
        EXPECT_TRUE(waitFor([&] { return c->isReady(); }));
        if (create) {
            run(c->createAccount(email, kPassword));
        } else {
            run(c->signInWithPassword(email, kPassword));
        }
        return c;
    }
    ServiceProcess service;
    QTemporaryDir home;
};

TEST_F(CloudSessionTest, TokenKeptPrivatelyPasswordNowhereSignInRestoredLater) {
    QString uid;
    {
        // The scope destroys the client, so the files are checked as they are left once it has
        // ended.
        auto c = signedIn(QStringLiteral("keep@example.com"));
        uid = c->currentUser()->uid;
        run(c->set(QStringLiteral("users/%1/expenses/e1").arg(uid), CloudFields{{"name", "Rent"}}));
    }
    QFileInfo session(sessionFile(home));
    ASSERT_TRUE(session.exists());
    // The session file must have no group or other read or write bits, which leaves only the owner
    // able to use it.
    EXPECT_EQ(session.permissions() &
                  (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              0);
    // Hidden files and subdirectories are included, so every file under the home is searched for
    // the password.
    QDirIterator files(home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_FALSE(file.readAll().contains(kPassword.toUtf8())) << file.fileName().toStdString();
        // Cache databases must not be readable by group or others; their write bits are not
        // checked here.
        if (file.fileName().endsWith(QStringLiteral(".sqlite"))) {
            EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        }
    }

    // Restarted: nobody at first, the account reported afterwards, once.
    auto c = makeClient(home.path(), service.url());
    // The signal is connected right after construction, before the saved session has been
    // restored, so the count includes the restore itself and must end at exactly 1.
    int changes = 0;
    QObject::connect(c.get(), &platform::AuthService::userChanged, [&] { ++changes; });
    // Right after construction no user is known yet; the saved account appears only later.
    EXPECT_FALSE(c->currentUser().has_value());
    ASSERT_TRUE(waitFor([&] { return c->currentUser().has_value(); }));
    EXPECT_EQ(c->currentUser()->uid, uid);
    EXPECT_EQ(c->currentUser()->email, QStringLiteral("keep@example.com"));
    ASSERT_TRUE(waitFor([&] { return c->isReady(); }));
    EXPECT_EQ(changes, 1);
    // The session works on the service.
    auto read = run(c->getDocument(QStringLiteral("users/%1/expenses/e1").arg(uid), CloudSource::standard));
    // `fromCache` being false shows the read reached the service with the restored token.
    EXPECT_FALSE(read.metadata.fromCache);
    EXPECT_TRUE(read.exists);
}

TEST_F(CloudSessionTest, WithoutAKeyringTheTokenGoesToTheFile) {
    plugins::cloudclient::ClientSettings settings;
    settings.dataDir = home.filePath(QStringLiteral("data"));
    settings.configDir = home.filePath(QStringLiteral("config"));
    // The file must still end up holding the token, which is checked by looking for its JSON key.
    settings.useKeyring = true; // no session bus here: the keyring cannot answer
    CloudClient c(settings);
    // Only the service URL is given; the other three option fields are left empty.
    run(c.initialize(platform::CloudOptions{service.url(), {}, {}, {}}));
    ASSERT_TRUE(waitFor([&] { return c.isReady(); }));
    run(c.createAccount(QStringLiteral("nokeyring@example.com"), kPassword));
    QFile session(sessionFile(home));
    ASSERT_TRUE(session.open(QIODevice::ReadOnly));
    EXPECT_TRUE(session.readAll().contains("\"token\""));
}

TEST_F(CloudSessionTest, DamagedTokenFileMeansSignedOutWithALine) {
    { auto c = signedIn(QStringLiteral("damaged@example.com")); }
    QFile session(sessionFile(home));
    ASSERT_TRUE(session.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The file is replaced with JSON that is cut off, which makes it unreadable.
    session.write("{\"uid\": 12");
    session.close();
    ::testing::internal::CaptureStderr();
    auto c = makeClient(home.path(), service.url());
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("damaged"), std::string::npos) << said;
    EXPECT_NE(said.find("signed out"), std::string::npos) << said;
    ASSERT_TRUE(waitFor([&] { return c->isReady(); }));
    EXPECT_FALSE(c->currentUser().has_value());
    // The unreadable session file is removed, not kept.
    EXPECT_FALSE(QFileInfo::exists(sessionFile(home)));
}

TEST_F(CloudSessionTest, RevokedSessionSignsOut) {
    QString uid;
    { uid = signedIn(QStringLiteral("revoked@example.com"))->currentUser()->uid; }
    // Another copy of the saved session signs out on the service (which revokes it).
    QTemporaryDir copy;
    // QFile::copy does not create folders, so the copy's config folder has to exist first.
    QDir().mkpath(copy.filePath(QStringLiteral("config")));
    QFile::copy(sessionFile(home), sessionFile(copy));
    {
        auto other = makeClient(copy.path(), service.url());
        ASSERT_TRUE(waitFor([&] { return other->isReady() && other->currentUser(); }));
        // Both homes now hold the same token, so signing out through the copy revokes the session
        // the original home still holds.
        run(other->signOut());
    }
    ::testing::internal::CaptureStderr();
    // The original home starts with the revoked token; once it is ready it must report "signed
    // out" and have no user.
    auto c = makeClient(home.path(), service.url());
    ASSERT_TRUE(waitFor([&] { return c->isReady(); }));
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(c->currentUser().has_value());
    EXPECT_NE(said.find("signed out"), std::string::npos) << said;
}

TEST_F(CloudSessionTest, SignOutKeepsQueuedWritesForTheNextSignIn) {
    auto c = signedIn(QStringLiteral("later@example.com"));
    const QString uid = c->currentUser()->uid;
    // Waiting until the client is no longer ready makes sure the next `set` is queued offline
    // rather than sent.
    service.stop();
    ASSERT_TRUE(waitFor([&] { return !c->isReady(); }));
    run(c->set(QStringLiteral("users/%1/expenses/e1").arg(uid), CloudFields{{"name", "Rent"}}));
    ::testing::internal::CaptureStderr();
    run(c->signOut());
    const std::string said = ::testing::internal::GetCapturedStderr();
    // Sign-out reports how many changes are still queued, here exactly one.
    EXPECT_NE(said.find("1 change(s)"), std::string::npos) << said;
    EXPECT_FALSE(c->currentUser().has_value());
    // The account's cache file, which holds the queue, survives the sign-out.
    EXPECT_TRUE(QFileInfo::exists(c->cachePath(uid)));

    service.start(true);
    ASSERT_TRUE(waitFor([&] { return c->isReady(); }));
    // Signing back in to the same account picks up the queue left in that cache, and it drains
    // once the service is back.
    run(c->signInWithPassword(QStringLiteral("later@example.com"), kPassword));
    ASSERT_TRUE(waitFor([&] { return c->cache()->pendingWrites().empty(); }));
    QTemporaryDir otherHome;
    auto other = makeClient(otherHome.path(), service.url());
    ASSERT_TRUE(waitFor([&] { return other->isReady(); }));
    run(other->signInWithPassword(QStringLiteral("later@example.com"), kPassword));
    auto onService =
        run(other->getDocument(QStringLiteral("users/%1/expenses/e1").arg(uid), CloudSource::standard));
    EXPECT_TRUE(onService.exists);
}

TEST_F(CloudSessionTest, DamagedCacheIsMovedAsideAndRebuiltFromTheService) {
    QString uid;
    QString cacheFile;
    {
        auto c = signedIn(QStringLiteral("cache@example.com"));
        uid = c->currentUser()->uid;
        cacheFile = c->cachePath(uid);
        run(c->set(QStringLiteral("users/%1/expenses/e1").arg(uid), CloudFields{{"name", "Rent"}}));
    }
    QFile cache(cacheFile);
    ASSERT_TRUE(cache.open(QIODevice::ReadWrite));
    // Writing 4096 'x' bytes from offset 0 destroys the SQLite header. The WAL file is removed as
    // well, so no write-ahead log is left beside the damaged file.
    cache.seek(0);
    cache.write(QByteArray(4096, 'x'));
    cache.close();
    QFile::remove(cacheFile + QStringLiteral("-wal"));
    ::testing::internal::CaptureStderr();
    auto c = makeClient(home.path(), service.url());
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The client says at startup where it moved the damaged file.
    EXPECT_NE(said.find("moved to"), std::string::npos) << said;
    ASSERT_TRUE(waitFor([&] { return c->isReady() && c->currentUser(); }));
    // The moved file stays in the same folder under a name containing ".damaged-".
    const QStringList aside = QFileInfo(cacheFile).dir().entryList({QStringLiteral("*.damaged-*")});
    EXPECT_FALSE(aside.isEmpty());
    const QString path = QStringLiteral("users/%1/expenses/e1").arg(uid);
    // The rebuilt cache starts empty, so the cache-only read throws. The standard read then
    // fetches the document from the service, and after that the cache-only read finds it.
    EXPECT_THROW(run(c->getDocument(path, CloudSource::cache)), platform::CloudError);
    EXPECT_TRUE(run(c->getDocument(path, CloudSource::standard)).exists);
    EXPECT_TRUE(run(c->getDocument(path, CloudSource::cache)).exists);
}

// Overwrites the table leaf page of an SQLite file that holds `marker`; false when none does.
bool damagePageHolding(const QString& file, const QByteArray& marker) {
    QFile db(file);
    if (!db.open(QIODevice::ReadWrite))
        return false;
    const QByteArray bytes = db.readAll();
    // Bytes 16–17 of an SQLite file hold the page size in big-endian order, and the value 1 stands
    // for 65536.
    const int sizeField =
        (static_cast<unsigned char>(bytes[16]) << 8) | static_cast<unsigned char>(bytes[17]);
    const qsizetype pageSize = sizeField == 1 ? 65536 : sizeField;
    for (qsizetype at = bytes.indexOf(marker); at >= 0; at = bytes.indexOf(marker, at + 1)) {
        // A match is rounded down to the start of its page; for example, with 4096-byte pages,
        // offset 9000 falls on the page at 8192.
        const qsizetype page = at / pageSize * pageSize;
        // 13: a leaf of a table; the first page holds the schema.
        if (page == 0 || bytes[page] != 13)
            continue;
        db.seek(page);
        // Only the first qualifying page is filled with 0xff. Matches on page 0 or on non-leaf
        // pages are skipped and the search moves on.
        db.write(QByteArray(pageSize, '\xff'));
        return true;
    }
    return false;
}

// Changes made offline wait in the account's cache. When the cache is damaged, those its pages still
// hold are read back into the new cache and sent; those lost with a damaged page are counted.
struct DamageCase {
    // The name is used both as the test's parameter name and in failure output.
    const char* name;
    const char* marker; // what the damaged page holds
    // True when every offline change is expected to arrive despite the damage.
    bool allRecovered;
};

// This lets gtest show the case name instead of the raw bytes of the struct.
void PrintTo(const DamageCase& c, std::ostream* out) {
    *out << c.name;
}

class DamagedCacheTest : public CloudSessionTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedCacheTest, PendingWritesAreReadBackOrCounted) {
    // This is both the number of service-written documents and the number of offline writes.
    constexpr int offline = 40;
    QString uid;
    QString cacheFile;
    {
        auto c = signedIn(QStringLiteral("damage@example.com"));
        uid = c->currentUser()->uid;
        cacheFile = c->cachePath(uid);
        // Documents the cache has only seen from the service (another device wrote them), in a
        // table of their own.
        {
            QTemporaryDir writerHome;
            auto writer = makeClient(writerHome.path(), service.url());
            ASSERT_TRUE(waitFor([&] { return writer->isReady(); }));
            run(writer->signInWithPassword(QStringLiteral("damage@example.com"), kPassword));
            for (int n = 0; n < offline; ++n)
                run(writer->set(
                    QStringLiteral("users/%1/burnHistory/d%2").arg(uid).arg(n),
                    CloudFields{{"seen", QStringLiteral("Seen-%1-").arg(n).repeated(8).toStdString()}}));
            ASSERT_TRUE(waitFor([&] { return writer->cache()->pendingWrites().empty(); }));
        }
        // The query loads all 40 documents into this device's cache before it goes offline.
        ASSERT_EQ(run(c->getQuery(CloudQuery::of(QStringLiteral("users/%1/burnHistory").arg(uid)),
                                  CloudSource::standard))
                      .documents.size(),
                  static_cast<std::size_t>(offline));
        service.stop();
        ASSERT_TRUE(waitFor([&] { return !c->isReady(); }));
        // While the service is down these 40 sets wait in the pending queue, each name repeating
        // its own marker, such as "Offline-20-" for e20.
        for (int n = 0; n < offline; ++n)
            run(c->set(
                QStringLiteral("users/%1/expenses/e%2").arg(uid).arg(n),
                CloudFields{{"name", QStringLiteral("Offline-%1-").arg(n).repeated(8).toStdString()}}));
    }
    // The page is damaged while no client has the file open, and the next client meets it at
    // startup.
    ASSERT_TRUE(damagePageHolding(cacheFile, GetParam().marker));
    service.start(true);
    ::testing::internal::CaptureStderr();
    auto c = makeClient(home.path(), service.url());
    const std::string said = ::testing::internal::GetCapturedStderr();
    // The wait lasts until recovery has finished and every recovered write has been sent.
    ASSERT_TRUE(
        waitFor([&] { return c->isReady() && c->currentUser() && c->cache()->pendingWrites().empty(); }));

    QTemporaryDir otherHome;
    auto other = makeClient(otherHome.path(), service.url());
    ASSERT_TRUE(waitFor([&] { return other->isReady(); }));
    run(other->signInWithPassword(QStringLiteral("damage@example.com"), kPassword));
    const auto expenses = run(
        other->getQuery(CloudQuery::of(QStringLiteral("users/%1/expenses").arg(uid)), CloudSource::standard));
    const int arrived = static_cast<int>(expenses.documents.size());
    // Losing a page of service-seen documents costs no queued change, so all 40 arrive. Losing a
    // pending-queue page loses some: if 33 arrive, stderr must say "7 changes could not be
    // recovered", and "1 change" is used when only one is lost.
    if (GetParam().allRecovered) {
        EXPECT_EQ(arrived, offline) << said;
        EXPECT_EQ(said.find("could not be recovered"), std::string::npos) << said;
    } else {
        EXPECT_GT(arrived, 0) << said;
        EXPECT_LT(arrived, offline) << said;
        const std::string lost = std::to_string(offline - arrived);
        EXPECT_NE(
            said.find(lost + (offline - arrived == 1 ? " change" : " changes") + " could not be recovered"),
            std::string::npos)
            << said;
    }
    // Each document that arrives must carry its own name. For example, id "e7" gives mid(1) = "7",
    // and its name must start with "Offline-7-".
    for (const auto& e : expenses.documents)
        EXPECT_EQ(e.fields.find("name")->text()->rfind("Offline-" + e.id.mid(1).toStdString() + "-", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Pages, DamagedCacheTest,
                         ::testing::Values(DamageCase{"DocumentsTable", "Seen-20-", true},
                                           DamageCase{"PendingTable", "Offline-20-", false}),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(CloudReadWait, DefaultReadFallsBackAtOnceOfflineAndAfterTheWaitOtherwise) {
    QTemporaryDir home;
    // Nothing listens: once the first attempt failed the client knows it is
    // offline and answers at once (the wait set here would outlast the test's limit).
    {
        // Nothing listens on the unused port, and the read wait is set to five minutes.
        auto c =
            makeClient(home.path(), QStringLiteral("ws://127.0.0.1:%1").arg(ServiceProcess::unusedPort()),
                       std::chrono::minutes(5));
        // The pause lets the first connection attempt fail, so the client already knows it is
        // offline when the read starts.
        spin(std::chrono::milliseconds(300));
        try {
            // The 5 s limit on run is far below the five-minute wait, so only an immediate
            // "unavailable" answer passes.
            run(c->getDocument(QStringLiteral("support_messages/x"), CloudSource::standard),
                std::chrono::seconds(5));
            ADD_FAILURE() << "nothing is known of the document";
        } catch (const platform::CloudError& e) {
            EXPECT_EQ(e.code(), QStringLiteral("unavailable"));
        }
    }
    // A host that takes the connection and never answers: the read waits its
    // (here short) time for the service, then the cache answers.
    QTcpServer silent;
    // This server accepts the TCP connection but never answers, so the client's 300 ms read wait
    // is what ends the read.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    auto c = makeClient(home.path(), QStringLiteral("ws://127.0.0.1:%1").arg(silent.serverPort()),
                        std::chrono::milliseconds(300));
    try {
        // After the 300 ms wait the cache has nothing for the collection, so the query fails with
        // "unavailable" within the 5 s limit.
        run(c->getQuery(CloudQuery::of(QStringLiteral("support_messages")), CloudSource::standard),
            std::chrono::seconds(5));
        ADD_FAILURE() << "nothing is known of the collection";
    } catch (const platform::CloudError& e) {
        EXPECT_EQ(e.code(), QStringLiteral("unavailable"));
    }
}

struct AddressCase {
    const char* text;
    bool usable;
};

TEST(CloudServiceAddress, OnlyTlsOffThisMachine) {
    // wss is accepted for any host, while ws is accepted only for loopback: any 127.x.x.x address,
    // ::1 or localhost. Other schemes, addresses with user info, text that is not a URL, and the
    // empty string are refused.
    const AddressCase cases[] = {
        {"wss://cloud.example.com", true},
        {"wss://cloud.example.com:8443/v1/ws", true},
        {"ws://127.0.0.1:8787", true},
        {"ws://127.3.4.5:1", true},
        {"ws://[::1]:8787", true},
        {"ws://localhost:8787", true},
        {"ws://cloud.example.com", false},
        {"ws://192.168.1.10:8787", false},
        {"http://127.0.0.1:8787", false},
        {"https://cloud.example.com", false},
        {"wss://user:pw@cloud.example.com", false},
        {"not an address", false},
        {"", false},
    };
    for (const AddressCase& c : cases) {
        const auto address = plugins::cloudclient::checkServiceAddress(QString::fromUtf8(c.text));
        EXPECT_EQ(address.problem.isEmpty(), c.usable) << c.text << ": " << address.problem.toStdString();
    }
    // A ws address without a path gets "/v1/ws".
    EXPECT_EQ(plugins::cloudclient::checkServiceAddress(QStringLiteral("ws://127.0.0.1:8787")).url.path(),
              QStringLiteral("/v1/ws"));
    // TALLOWICK_CLOUD_URL takes precedence over the address passed in, so the port comes out as
    // 9999.
    qputenv("TALLOWICK_CLOUD_URL", "ws://127.0.0.1:9999");
    EXPECT_EQ(plugins::cloudclient::serviceAddress(QStringLiteral("wss://cloud.example.com")).url.port(),
              9999);
    // The variable is unset so that later tests in this process do not see it.
    qunsetenv("TALLOWICK_CLOUD_URL");
}

} // namespace
} // namespace tallowick::test
