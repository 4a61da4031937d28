/*
 * Runs the tallowick-cloud program as a child process for the client tests and builds clients
 * pointed at it. ServiceProcess::start launches the binary with its database in a temporary folder
 * that lives as long as the ServiceProcess. It waits for the "listening on" line and remembers the
 * port, so a later start(true) can ask for that port again after stop or kill. stop ends the
 * process with terminate and falls back to kill, kill sends SIGKILL at once, and both drop the
 * QProcess. waitFor and spin pump the Qt event loop, and makeClient uses run to wait for a
 * client's initialize.
 */
#include "client_harness.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <csignal>

#ifndef TALLOWICK_CLOUD_PROGRAM
// With this empty default, TALLOWICK_CLOUD_BINARY is the only way to name the program when the
// build does not define the path.
#define TALLOWICK_CLOUD_PROGRAM ""
#endif

namespace tallowick::test {

namespace {
QString program() {
    // The environment variable, when set and not empty, takes precedence over the build-time path.
    const QString fromEnvironment = qEnvironmentVariable("TALLOWICK_CLOUD_BINARY");
    return fromEnvironment.isEmpty() ? QString::fromUtf8(TALLOWICK_CLOUD_PROGRAM) : fromEnvironment;
}
} // namespace

ServiceProcess::ServiceProcess() = default;

ServiceProcess::~ServiceProcess() {
    stop();
}

// Binds port 0 on loopback to learn a free port, then closes it. The result is a port on which
// nothing was listening a moment ago.
quint16 ServiceProcess::unusedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void ServiceProcess::start(bool samePort) {
    // Any earlier process is stopped first, so each ServiceProcess runs at most one.
    stop();
    process_ = std::make_unique<QProcess>();
    // With samePort the previous port_ is requested again. On a first start port_ is 0, which lets
    // the system pick a port.
    const QString listen = QStringLiteral("127.0.0.1:%1").arg(samePort ? port_ : 0);
    QStringList arguments{QStringLiteral("--listen"),
                          listen,
                          QStringLiteral("--data-dir"),
                          dir_.path(),
                          QStringLiteral("--database"),
                          QStringLiteral("sqlite:") + dir_.filePath(QStringLiteral("cloud.db")),
                          QStringLiteral("--mail-command"),
                          QStringLiteral("cat > /dev/null"),
                          QStringLiteral("--hash-limits"),
                          QStringLiteral("minimum")};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // TALLOWICK_CLOUD_ variables are removed from the child's environment so they cannot change
    // its settings. program() still reads the binary path from this process's own environment.
    for (const QString& key : environment.keys()) {
        if (key.startsWith(QStringLiteral("TALLOWICK_CLOUD_"))) {
            environment.remove(key);
        }
    }
    process_->setProcessEnvironment(environment);
    process_->start(program(), arguments);
    // A failed ASSERT here returns from start, not from the calling test, although the failure is
    // still recorded.
    ASSERT_TRUE(process_->waitForStarted(5000)) << "cannot start " << program().toStdString();
    const QRegularExpression listening(QStringLiteral("listening on [^ ]*:(\\d+)"));
    QByteArray output;
    const QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        process_->waitForReadyRead(100);
        output += process_->readAllStandardOutput();
        if (const auto match = listening.match(QString::fromUtf8(output)); match.hasMatch()) {
            port_ = static_cast<quint16>(match.captured(1).toUInt());
            return;
        }
        // Checked after each read, so a service that exits early fails at once with its stderr
        // instead of waiting out the 15 s.
        ASSERT_EQ(process_->state(), QProcess::Running)
            << "the service ended: " << process_->readAllStandardError().toStdString();
    }
    FAIL() << "the service did not start listening";
}

void ServiceProcess::stop() {
    if (!process_) {
        return;
    }
    // terminate comes first. If the process has not ended within 10 s, kill follows with a further
    // 5 s wait.
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(10000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    process_.reset();
}

void ServiceProcess::kill() {
    if (process_ && process_->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(process_->processId()), SIGKILL);
        process_->waitForFinished(5000);
    }
    process_.reset();
}

bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

// Unlike waitFor, there is no condition that can end the loop early; it always runs for the whole
// span.
void spin(std::chrono::milliseconds span) {
    const QDeadlineTimer deadline(span);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
}

std::unique_ptr<plugins::cloudclient::CloudClient> makeClient(const QString& home, const QString& url,
                                                              std::chrono::milliseconds readWait) {
    plugins::cloudclient::ClientSettings settings;
    settings.dataDir = QDir(home).filePath(QStringLiteral("data"));
    settings.configDir = QDir(home).filePath(QStringLiteral("config"));
    // The keyring is turned off for these clients.
    settings.useKeyring = false;
    settings.readWait = readWait;
    settings.acknowledgeWait = std::chrono::milliseconds(800);
    // Reconnect pauses are bounded between 50 ms and 200 ms.
    settings.reconnect.firstPause = std::chrono::milliseconds(50);
    settings.reconnect.longestPause = std::chrono::milliseconds(200);
    auto client = std::make_unique<plugins::cloudclient::CloudClient>(settings);
    // run waits up to its default 20 s and throws if initialize fails or times out, so a returned
    // client has finished initializing.
    run(client->initialize(platform::CloudOptions{url, {}, {}, {}}));
    return client;
}

} // namespace tallowick::test
