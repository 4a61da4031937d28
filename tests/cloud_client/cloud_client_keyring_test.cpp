// The session token in a real keyring: a private session bus of the test's
// own, with gnome-keyring's Secret Service on it, without any, or with one
// that never answers (the daemon stopped).
//
// The keychain library's D-Bus layer (GLib) ends the process with SIGTERM
// when its session bus goes away, and it keeps the first bus it sees. So each
// case runs in a child process of its own, on a bus that the parent starts
// and stops only after the child has ended: the same by ctest (one case a
// process) and when the whole program runs by itself.

#include <csignal>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "client_harness.h"
#include "cloud/session_store.h"

namespace tallowick::test {
namespace {

using plugins::cloudclient::SessionStore;
using namespace std::chrono_literals;

// A dbus-daemon with no service files: nothing is started on demand.
class PrivateBus {
  public:
    // The bus of the parent process, in the child that runs the case.
    static constexpr const char* childBusVariable = "TALLOWICK_KEYRING_CASE_BUS";

    PrivateBus() {
        if (const QByteArray given = qgetenv(childBusVariable); !given.isEmpty()) {
            address_ = QString::fromUtf8(given);
            return;
        }
        QFile config(dir_.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            return;
        }
        config.write(
            QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                .arg(dir_.path())
                .toUtf8());
        config.close();
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (daemon_.waitForStarted(5000) && daemon_.waitForReadyRead(10000)) {
            address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        }
    }
    ~PrivateBus() {
        if (keyring_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(keyring_.processId()), SIGCONT);
            keyring_.kill();
            keyring_.waitForFinished(5000);
        }
        if (daemon_.state() != QProcess::NotRunning) {
            daemon_.kill();
            daemon_.waitForFinished(5000);
        }
    }
    QString address() const { return address_; }

    // gnome-keyring's Secret Service on this bus, its login keyring created and unlocked.
    bool startKeyring() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
        environment.insert(QStringLiteral("HOME"), dir_.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        keyring_.setProcessEnvironment(environment);
        keyring_.start(QStringLiteral("gnome-keyring-daemon"),
                       {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                        QStringLiteral("--components=secrets")});
        if (!keyring_.waitForStarted(5000)) {
            return false;
        }
        keyring_.write("keyring-password");
        keyring_.waitForBytesWritten(5000);
        keyring_.closeWriteChannel();
        // Waiting on the bus, for another process to take its name.
        const QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired()) {
            if (nameHasOwner(QStringLiteral("org.freedesktop.secrets"))) {
                return true;
            }
            QThread::msleep(50);
        }
        return false;
    }
    // The daemon keeps its name on the bus but answers nothing more.
    void freezeKeyring() { ::kill(static_cast<pid_t>(keyring_.processId()), SIGSTOP); }

    static bool available() {
        return !QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() &&
               !QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty();
    }

  private:
    bool nameHasOwner(const QString& name) {
        QProcess ask;
        ask.start(QStringLiteral("dbus-send"),
                  {QStringLiteral("--bus=") + address_, QStringLiteral("--print-reply"),
                   QStringLiteral("--dest=org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                   QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("string:") + name});
        ask.waitForFinished(5000);
        const QByteArray out = ask.readAllStandardOutput();
        return out.contains("boolean true");
    }

    QTemporaryDir dir_;
    QProcess daemon_;
    QProcess keyring_;
    QString address_;
};

template <typename T>
T settle(plugins::cloudclient::Deferred<T> deferred, std::chrono::milliseconds limit = 20s) {
    EXPECT_TRUE(waitFor([&] { return deferred.settled(); }, limit));
    return deferred.value();
}

QByteArray fileText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class CloudKeyringTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PrivateBus::available()) {
            GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon is not installed";
        }
        ASSERT_FALSE(bus.address().isEmpty()) << "the private bus did not start";
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    }
    // In the parent: runs this case in a child process on this bus and gives
    // true (the case's body is then done); in the child: false.
    bool ranInChild() {
        if (qEnvironmentVariableIsSet(PrivateBus::childBusVariable)) {
            return false;
        }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(PrivateBus::childBusVariable), bus.address());
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=%1.%2")
                         .arg(QString::fromUtf8(info->test_suite_name()), QString::fromUtf8(info->name()))});
        const bool ended = child.waitForFinished(120000);
        const QByteArray output = child.readAll();
        EXPECT_TRUE(ended && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                    output.contains("[  PASSED  ] 1 test"))
            << output.toStdString();
        return true;
    }
    PrivateBus bus;
    QTemporaryDir config;
    const platform::AuthUser user{QStringLiteral("uid-1"), QStringLiteral("keyring@example.com")};
    const QString token = QStringLiteral("token-value-8d1f");
};

TEST_F(CloudKeyringTest, TheTokenLivesInTheKeyringAndTheFileOnlyNamesTheAccount) {
    if (ranInChild()) {
        return;
    }
    ASSERT_TRUE(bus.startKeyring()) << "gnome-keyring-daemon did not take its name";
    {
        SessionStore store(config.path(), true, 20s);
        ASSERT_TRUE(settle(store.save(user, token)));
        const QByteArray file = fileText(store.filePath());
        EXPECT_TRUE(file.contains("\"keyring\":true")) << file.toStdString();
        EXPECT_FALSE(file.contains(token.toUtf8()));
        EXPECT_EQ(QFile(store.filePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    }
    // The next start: the file names the account, the keyring gives its token.
    SessionStore next(config.path(), true, 20s);
    const std::optional<SessionStore::Saved> saved = next.load();
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->inKeyring);
    EXPECT_FALSE(saved->token.has_value());
    EXPECT_EQ(saved->user.uid, user.uid);
    EXPECT_EQ(settle(next.readKeyringToken(user.uid)), std::optional<QString>(token));
    // Another account's entry is not this one's.
    EXPECT_EQ(settle(next.readKeyringToken(QStringLiteral("uid-2"))), std::nullopt);

    // Forgotten: gone from both.
    next.clear(user.uid);
    EXPECT_FALSE(QFile::exists(next.filePath()));
    spin(200ms); // the keyring's delete job is not awaited by clear
    EXPECT_EQ(settle(next.readKeyringToken(user.uid)), std::nullopt);
}

TEST_F(CloudKeyringTest, WithoutASecretServiceOnTheBusTheTokenGoesToThePrivateFile) {
    if (ranInChild()) {
        return;
    }
    SessionStore store(config.path(), true, 20s);
    ASSERT_TRUE(settle(store.save(user, token), 10s));
    EXPECT_TRUE(fileText(store.filePath()).contains(token.toUtf8()));
    EXPECT_EQ(
        QFile(store.filePath()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);
    const std::optional<SessionStore::Saved> saved = SessionStore(config.path(), true, 20s).load();
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->token, std::optional<QString>(token));
}

TEST_F(CloudKeyringTest, AKeyringThatNeverAnswersCountsAsNoneAfterTheWait) {
    if (ranInChild()) {
        return;
    }
    ASSERT_TRUE(bus.startKeyring()) << "gnome-keyring-daemon did not take its name";
    bus.freezeKeyring();
    SessionStore store(config.path(), true, 300ms);
    ASSERT_TRUE(settle(store.save(user, token), 10s));
    EXPECT_TRUE(fileText(store.filePath()).contains(token.toUtf8())) << "the token was not kept in the file";
    EXPECT_EQ(settle(store.readKeyringToken(user.uid), 10s), std::nullopt);
}

// The whole client: signed in with the keyring, restarted, the session resumed
// on the service with the token the keyring gave back.
TEST_F(CloudKeyringTest, ARestartedClientResumesTheSessionFromTheKeyring) {
    if (ranInChild()) {
        return;
    }
    ASSERT_TRUE(bus.startKeyring()) << "gnome-keyring-daemon did not take its name";
    ServiceProcess service;
    service.start();
    QTemporaryDir home;
    auto client = [&] {
        plugins::cloudclient::ClientSettings settings;
        settings.dataDir = home.filePath(QStringLiteral("data"));
        settings.configDir = home.filePath(QStringLiteral("config"));
        settings.useKeyring = true;
        auto c = std::make_unique<plugins::cloudclient::CloudClient>(settings);
        run(c->initialize(platform::CloudOptions{service.url(), {}, {}, {}}));
        EXPECT_TRUE(waitFor([&] { return c->isReady(); }));
        return c;
    };
    QString uid;
    {
        auto c = client();
        uid = run(c->createAccount(QStringLiteral("resume@example.com"), QStringLiteral("secret-1"))).uid;
        run(c->set(QStringLiteral("users/%1/expenses/e1").arg(uid), platform::CloudFields{{"name", "Rent"}}));
    }
    EXPECT_FALSE(fileText(home.filePath(QStringLiteral("config/cloud_session.json"))).contains("token"));
    auto c = client();
    ASSERT_TRUE(waitFor([&] { return c->currentUser().has_value(); }));
    EXPECT_EQ(c->currentUser()->uid, uid);
    auto read =
        run(c->getDocument(QStringLiteral("users/%1/expenses/e1").arg(uid), platform::CloudSource::standard));
    EXPECT_FALSE(read.metadata.fromCache) << "the session was not resumed on the service";
    EXPECT_TRUE(read.exists);
}

} // namespace
} // namespace tallowick::test
