/*
 * Runs the cloud service binary as a child process for tests, inside a temporary directory that
 * holds its data, its database and one file per outgoing mail. start() stops any earlier run,
 * launches the binary and reads its output until a "listening on" line gives the port. It then
 * polls /healthz until it answers 200, all within one 15-second deadline. A port_ of zero means
 * nothing is listening; stop() and kill() reset it. The URL helpers, mail readers and admin runner
 * rely on port_, the mail directory and the same database URL as the running service.
 */
#include "cloud_service_fixture.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <csignal>

#ifndef TALLOWICK_CLOUD_BINARY
// Used only when the TALLOWICK_CLOUD_BINARY environment variable is empty; an empty path makes
// start() fail with its "cannot start" error.
#define TALLOWICK_CLOUD_BINARY ""
#endif

namespace {

QString mailDir(const QTemporaryDir& dir) {
    return dir.path() + QStringLiteral("/mail");
}

// Sends a raw HTTP/1.1 request and reads until the headers end or 2 seconds pass with no data;
// true only when the status line is 200.
bool healthy(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(1000)) {
        return false;
    }
    socket.write("GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(2000)) {
        answer += socket.readAll();
        if (answer.contains("\r\n\r\n")) {
            break;
        }
    }
    return answer.startsWith("HTTP/1.1 200");
}

} // namespace

// The mail directory must exist before the service runs, since the mail command creates its files
// there with mktemp.
CloudServiceFixture::CloudServiceFixture() {
    QDir().mkpath(mailDir(dir_));
}

CloudServiceFixture::~CloudServiceFixture() {
    stop();
}

QString CloudServiceFixture::binary() {
    const QString fromEnv = qEnvironmentVariable("TALLOWICK_CLOUD_BINARY");
    return fromEnv.isEmpty() ? QString::fromUtf8(TALLOWICK_CLOUD_BINARY) : fromEnv;
}

QString CloudServiceFixture::dataDir() const {
    return dir_.path() + QStringLiteral("/data");
}

// Without a configured database, a SQLite file under the data directory; admin() uses the same URL
// so it acts on the running service's data.
QString CloudServiceFixture::databaseUrl() const {
    return options_.database.isEmpty() ? QStringLiteral("sqlite:") + dataDir() + QStringLiteral("/cloud.db")
                                       : options_.database;
}

bool CloudServiceFixture::start() {
    return start(Options());
}

bool CloudServiceFixture::start(const Options& options) {
    stop();
    options_ = options;
    error_.clear();
    output_.clear();
    process_ = std::make_unique<QProcess>();
    // The mail command is a shell line that copies each message from stdin into a new unique file,
    // so mails() can read them one per file.
    QStringList args = {QStringLiteral("--listen"),
                        QStringLiteral("127.0.0.1:%1").arg(options.port),
                        QStringLiteral("--data-dir"),
                        dataDir(),
                        QStringLiteral("--database"),
                        databaseUrl(),
                        QStringLiteral("--mail-command"),
                        QStringLiteral("f=$(mktemp '") + mailDir(dir_) +
                            QStringLiteral("/mail-XXXXXXXX') && cat > \"$f\"")};
    if (options.cheapHashes) {
        args << QStringLiteral("--hash-limits") << QStringLiteral("minimum");
    }
    args << options.extraArguments;
    auto env = QProcessEnvironment::systemEnvironment();
    // The service must not take settings from the machine running the tests.
    for (const QString& key : env.keys()) {
        if (key.startsWith(QStringLiteral("TALLOWICK_CLOUD_"))) {
            env.remove(key);
        }
    }
    process_->setProcessEnvironment(env);
    process_->start(binary(), args);
    if (!process_->waitForStarted(5000)) {
        error_ = QStringLiteral("cannot start ") + binary() + QStringLiteral(": ") + process_->errorString();
        process_.reset();
        return false;
    }
    const QDeadlineTimer deadline(15000);
    const QRegularExpression listening(QStringLiteral("listening on [^ ]*:(\\d+)"));
    while (!deadline.hasExpired()) {
        process_->waitForReadyRead(100);
        // Output accumulates across reads, so a line split between two reads still matches.
        output_ += process_->readAllStandardOutput();
        const auto match = listening.match(QString::fromUtf8(output_));
        if (match.hasMatch()) {
            port_ = static_cast<quint16>(match.captured(1).toUInt());
            break;
        }
        if (process_->state() == QProcess::NotRunning) {
            error_ =
                QStringLiteral("the service ended: ") + QString::fromUtf8(process_->readAllStandardError());
            process_.reset();
            return false;
        }
    }
    // port_ stays zero when the deadline passed before the line appeared (stop() reset it), which
    // skips straight to the error.
    while (port_ != 0 && !deadline.hasExpired()) {
        if (healthy(port_)) {
            return true;
        }
        QThread::msleep(20);
    }
    error_ = QStringLiteral("the service did not answer /healthz: ") +
             QString::fromUtf8(process_->readAllStandardError());
    kill();
    return false;
}

bool CloudServiceFixture::running() const {
    return process_ && process_->state() == QProcess::Running;
}

void CloudServiceFixture::stop() {
    if (!process_) {
        return;
    }
    // A polite terminate first, with 10 seconds to exit, then a forced kill.
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(10000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    process_.reset();
    port_ = 0;
}

void CloudServiceFixture::kill() {
    if (!process_) {
        return;
    }
    if (process_->state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(process_->processId()), SIGKILL);
        process_->waitForFinished(5000);
    }
    process_.reset();
    port_ = 0;
}

QUrl CloudServiceFixture::wsUrl() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/ws").arg(port_));
}

QUrl CloudServiceFixture::httpUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

QString CloudServiceFixture::serviceOutput() {
    return process_ ? QString::fromUtf8(process_->readAllStandardError()) : QString();
}

// QDir::Time sorts newest first, so Reversed yields oldest first and the last entry is the newest
// mail.
QStringList CloudServiceFixture::mails() const {
    QDir dir(mailDir(dir_));
    auto entries = dir.entryInfoList(QDir::Files, QDir::Time | QDir::Reversed);
    QStringList messages;
    for (const auto& info : entries) {
        QFile f(info.absoluteFilePath());
        if (f.open(QIODevice::ReadOnly)) {
            messages << QString::fromUtf8(f.readAll());
        }
    }
    return messages;
}

QString CloudServiceFixture::lastResetLink() const {
    const auto all = mails();
    if (all.isEmpty()) {
        return {};
    }
    // Empty when there is no mail or the newest one has no "/reset?token=" link.
    const auto match = QRegularExpression(QStringLiteral("(\\S+/reset\\?token=\\S+)")).match(all.last());
    return match.hasMatch() ? match.captured(1) : QString();
}

CloudServiceFixture::AdminResult CloudServiceFixture::admin(const QStringList& arguments) const {
    QProcess p;
    QStringList args = {QStringLiteral("admin")};
    args << arguments << QStringLiteral("--database") << databaseUrl();
    p.start(binary(), args);
    AdminResult r;
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("the admin command did not finish");
        return r;
    }
    // A crash reports -1 instead of an exit code; on timeout the process is killed and only err is
    // set.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
