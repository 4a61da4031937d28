#pragma once
// One "device" for the device tests and benchmark: the program with its line
// driver (device_program.cpp) on a home of its own, pointed at a service.
// Waiting here blocks on the other process's output, never on a timer.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace tallowick::test {

class DeviceProcess {
  public:
    DeviceProcess(QString home, QString serviceUrl);
    ~DeviceProcess();

    // Starts the program and waits for its "started" line.
    bool start();
    // Asks it to end and waits; kills it when it does not.
    void quit();
    bool running() const { return process_ && process_->state() == QProcess::Running; }
    // Sends the signal `number` to the program.
    bool signal(int number);
    // Waits until the program has ended (without asking it to).
    bool waitForEnd(std::chrono::milliseconds limit = std::chrono::seconds(30));
    // How the last run ended: a normal exit and its status, or none after a crash.
    std::optional<int> exitCode() const;

    void send(const QString& command);
    // Waits for a new line (or one already read and not yet taken) that `match`
    // accepts; gives it, or none when the program ended or `limit` passed.
    std::optional<QString> waitFor(const std::function<bool(const QString&)>& match,
                                   std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Reads lines until `holds` (asked at once, then after each line) is true.
    bool waitUntil(const std::function<bool()>& holds,
                   std::chrono::milliseconds limit = std::chrono::seconds(30));
    // The same, for a line equal to `line`.
    bool waitForLine(const QString& line, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Lines that are not yet taken are dropped.
    void drop() { unread_.clear(); }

    // The last "expenses" line, split into names.
    QStringList expenses() const { return expenses_; }
    QString currency() const { return currency_; }
    QString savings() const { return savings_; }
    // Every line of this run, for failure messages.
    std::string said() const { return said_.join(QLatin1Char('\n')).toStdString(); }
    // Nanoseconds on a steady clock when the last line was read.
    qint64 lastLineAt() const { return lastLineAt_; }
    // Everything it wrote to standard error, in every run on this home.
    QString errors() const;

    static QString program();

  private:
    void readLines();

    QString home_;
    QString url_;
    std::unique_ptr<QProcess> process_;
    QByteArray buffer_;
    QStringList unread_;
    QStringList said_;
    QStringList expenses_;
    QString currency_;
    QString savings_;
    qint64 lastLineAt_ = 0;
};

} // namespace tallowick::test
