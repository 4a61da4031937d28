#include "device_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>

#include <time.h>

namespace tallowick::test {

namespace {
qint64 steadyNanos() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
} // namespace

DeviceProcess::DeviceProcess(QString home, QString serviceUrl)
    : m_home(std::move(home)), m_url(std::move(serviceUrl)) {}

DeviceProcess::~DeviceProcess() {
    quit();
}

QString DeviceProcess::program() {
    return QStringLiteral(TALLOWICK_DEVICE_PROGRAM);
}

bool DeviceProcess::start() {
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& key : environment.keys()) {
        if (key.startsWith(QStringLiteral("TALLOWICK_"))) {
            environment.remove(key);
        }
    }
    environment.insert(QStringLiteral("TALLOWICK_HOME"), m_home);
    environment.insert(QStringLiteral("TALLOWICK_CLOUD_URL"), m_url);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // No keyring here: the session goes to the file at once.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    m_process->setProcessEnvironment(environment);
    // A file, so that a program that says much there never waits on a full pipe.
    m_process->setStandardErrorFile(m_home + QStringLiteral("/device-stderr.log"), QIODevice::Append);
    m_buffer.clear();
    m_unread.clear();
    m_said.clear();
    m_process->start(program(), {});
    if (!m_process->waitForStarted(10000)) {
        return false;
    }
    return waitForLine(QStringLiteral("started"));
}

void DeviceProcess::quit() {
    if (!m_process) {
        return;
    }
    if (m_process->state() == QProcess::Running) {
        send(QStringLiteral("quit"));
        if (!m_process->waitForFinished(20000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

void DeviceProcess::send(const QString& command) {
    if (running()) {
        m_process->write((command + QLatin1Char('\n')).toUtf8());
        m_process->waitForBytesWritten(5000);
    }
}

void DeviceProcess::readLines() {
    m_buffer += m_process->readAllStandardOutput();
    qsizetype end;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_buffer.left(end));
        m_buffer.remove(0, end + 1);
        m_lastLineAt = steadyNanos();
        if (line.startsWith(QStringLiteral("expenses "))) {
            const QString names = line.mid(9);
            m_expenses = names.isEmpty() ? QStringList() : names.split(QLatin1Char(','));
        } else if (line == QStringLiteral("expenses")) {
            m_expenses.clear();
        } else if (line.startsWith(QStringLiteral("currency "))) {
            m_currency = line.mid(9);
        } else if (line.startsWith(QStringLiteral("savings "))) {
            m_savings = line.mid(8);
        }
        m_unread.push_back(line);
        m_said.push_back(line);
    }
}

std::optional<QString> DeviceProcess::waitFor(const std::function<bool(const QString&)>& match,
                                              std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (true) {
        while (!m_unread.isEmpty()) {
            const QString line = m_unread.takeFirst();
            if (match(line)) {
                return line;
            }
        }
        if (!m_process || deadline.hasExpired()) {
            return std::nullopt;
        }
        if (m_process->state() != QProcess::Running) {
            readLines();
            if (m_unread.isEmpty()) {
                return std::nullopt;
            }
            continue;
        }
        m_process->waitForReadyRead(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())));
        readLines();
    }
}

bool DeviceProcess::waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds limit) {
    return holds() || waitFor([&](const QString&) { return holds(); }, limit).has_value();
}

bool DeviceProcess::waitForLine(const QString& line, std::chrono::milliseconds limit) {
    return waitFor([&](const QString& l) { return l == line; }, limit).has_value();
}

QString DeviceProcess::errors() const {
    QFile file(m_home + QStringLiteral("/device-stderr.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace tallowick::test
