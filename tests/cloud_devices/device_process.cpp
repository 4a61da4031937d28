/*
 * Runs the device program as a child process on its own home directory and turns its standard
 * output into lines that tests can wait on. start builds a cleaned environment, launches the
 * program and blocks until it prints "started". readLines splits buffered output into lines,
 * updates the expenses, currency and savings fields from matching lines, and queues each line in
 * unread_ and said_. waitFor takes lines from unread_ in order and blocks on new output until one
 * matches, the deadline passes or the process ends. quit asks for an orderly end before killing,
 * and the destructor calls it.
 */
#include "device_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <signal.h>
#include <time.h>

namespace tallowick::test {

namespace {
// Monotonic nanoseconds, comparable only between readings on this machine; lastLineAt_ is set from
// it.
qint64 steadyNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

DeviceProcess::DeviceProcess(QString home, QString serviceUrl)
    : home_(std::move(home)), url_(std::move(serviceUrl)) {}

DeviceProcess::~DeviceProcess() {
    quit();
}

QString DeviceProcess::program() {
    return QStringLiteral(TALLOWICK_DEVICE_PROGRAM);
}

bool DeviceProcess::start() {
    process_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // keys() returns the names by value, so removing entries inside the loop does not disturb it;
    // no inherited TALLOWICK_ setting reaches the child.
    for (const QString& key : environment.keys()) {
        if (key.startsWith(QStringLiteral("TALLOWICK_"))) {
            environment.remove(key);
        }
    }
    environment.insert(QStringLiteral("TALLOWICK_HOME"), home_);
    environment.insert(QStringLiteral("TALLOWICK_CLOUD_URL"), url_);
    // A loaded machine must not cut an orderly end short.
    environment.insert(QStringLiteral("TALLOWICK_QUIT_WAIT"), QStringLiteral("60"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // No keyring here: the session goes to the file at once.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    process_->setProcessEnvironment(environment);
    // A file, so that a program that says much there never waits on a full pipe.
    process_->setStandardErrorFile(home_ + QStringLiteral("/device-stderr.log"), QIODevice::Append);
    // Only this run's lines are kept; expenses_, currency_ and savings_ are not reset, so they
    // hold the previous run's values until new lines arrive.
    buffer_.clear();
    unread_.clear();
    said_.clear();
    process_->start(program(), {});
    // Returns false after 10 s without a start, or when the program never prints "started" within
    // waitForLine's 30 s default or ends first.
    if (!process_->waitForStarted(10000)) {
        return false;
    }
    return waitForLine(QStringLiteral("started"));
}

void DeviceProcess::quit() {
    if (!process_) {
        return;
    }
    // Up to 20 s for an orderly end, then kill and 5 s more; the reset makes running() false and
    // exitCode() none afterwards.
    if (process_->state() == QProcess::Running) {
        send(QStringLiteral("quit"));
        if (!process_->waitForFinished(20000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    process_.reset();
}

// False when not running or when kill fails.
bool DeviceProcess::signal(int number) {
    return running() && ::kill(pid_t(process_->processId()), number) == 0;
}

bool DeviceProcess::waitForEnd(std::chrono::milliseconds limit) {
    if (!process_)
        return false;
    // An already ended process returns true at once; readLines moves its last output into unread_.
    if (process_->state() != QProcess::NotRunning && !process_->waitForFinished(int(limit.count())))
        return false;
    readLines();
    return true;
}

// None while running, after a crash exit, or after quit has reset process_.
std::optional<int> DeviceProcess::exitCode() const {
    if (!process_ || process_->state() != QProcess::NotRunning ||
        process_->exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return process_->exitCode();
}

// Does nothing when the program is not running.
void DeviceProcess::send(const QString& command) {
    if (running()) {
        process_->write((command + QLatin1Char('\n')).toUtf8());
        process_->waitForBytesWritten(5000);
    }
}

// A trailing partial line stays in buffer_ until its newline arrives.
void DeviceProcess::readLines() {
    buffer_ += process_->readAllStandardOutput();
    qsizetype end;
    while ((end = buffer_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(buffer_.left(end));
        buffer_.remove(0, end + 1);
        lastLineAt_ = steadyNanos();
        // "expenses a,b" gives ["a","b"]; "expenses " with nothing after it and a bare "expenses"
        // both give an empty list.
        if (line.startsWith(QStringLiteral("expenses "))) {
            const QString names = line.mid(9);
            expenses_ = names.isEmpty() ? QStringList() : names.split(QLatin1Char(','));
        } else if (line == QStringLiteral("expenses")) {
            expenses_.clear();
        } else if (line.startsWith(QStringLiteral("currency "))) {
            currency_ = line.mid(9);
        } else if (line.startsWith(QStringLiteral("savings "))) {
            savings_ = line.mid(8);
        }
        unread_.push_back(line);
        said_.push_back(line);
    }
}

// Every line tested is taken, matched or not, so a line skipped here is never seen by a later
// wait.
std::optional<QString> DeviceProcess::waitFor(const std::function<bool(const QString&)>& match,
                                              std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (true) {
        while (!unread_.isEmpty()) {
            const QString line = unread_.takeFirst();
            if (match(line)) {
                return line;
            }
        }
        if (!process_ || deadline.hasExpired()) {
            return std::nullopt;
        }
        // After the end, remaining output is read once; with nothing left the wait fails rather
        // than spinning.
        if (process_->state() != QProcess::Running) {
            readLines();
            if (unread_.isEmpty()) {
                return std::nullopt;
            }
            continue;
        }
        // Clamped to at least 1 ms, so the call never gets zero or a negative, unbounded timeout.
        process_->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        readLines();
    }
}

bool DeviceProcess::waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
    // holds is asked once before waiting, then after each line taken, which consumes those lines.
    return holds() || waitFor([&](const QString&) { return holds(); }, limit).has_value();
}

bool DeviceProcess::waitForLine(const QString& line, std::chrono::milliseconds limit) {
    return waitFor([&](const QString& l) { return l == line; }, limit).has_value();
}

// The log is opened in append mode by start, so this includes every earlier run on this home.
QString DeviceProcess::errors() const {
    QFile file(home_ + QStringLiteral("/device-stderr.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace tallowick::test
