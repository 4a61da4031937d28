// The writer process of the plan kill test. When the test program is started
// with TALLOWICK_PLAN_WRITER_FILE set, it never reaches the tests: it re-plans
// the notifications kept in that file, as the application does at every sync
// (cancel everything, then schedule each note and wait for it), round after
// round until it is killed. After the last note of a round is stored it prints
// the round's number on standard output.

#include "notif_writer_child.h"

#include <exception>

#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTimeZone>

#include "notifications/desktop_notifications.h"

namespace notiftest {

QString planTitle(qint64 round, int index) {
    return QStringLiteral("round %1 note %2 ").arg(round).arg(index) + QString(2000, QChar(u'x'));
}

namespace {

void report(const QByteArray& line) {
    const QByteArray text = line + '\n';
    [[maybe_unused]] const auto written =
        ::write(STDOUT_FILENO, text.constData(), static_cast<size_t>(text.size()));
}

QCoro::Task<void> replanForever(tallowick::plugins::DesktopNotifications& plugin) {
    const QDateTime first(QDate(2030, 1, 1), QTime(9, 0), QTimeZone("Europe/Paris"));
    for (qint64 round = 1;; ++round) {
        co_await plugin.cancelAll();
        for (int i = 0; i < planSize; ++i) {
            tallowick::platform::ScheduledNotification note;
            note.id = i;
            note.title = planTitle(round, i);
            note.body = QStringLiteral("body");
            note.when = first.addDays(i);
            note.channel = QStringLiteral("reminders");
            note.payload = QStringLiteral("/");
            co_await plugin.schedule(note);
        }
        report(QByteArray::number(round));
    }
}

QCoro::Task<void> run(tallowick::plugins::DesktopNotifications& plugin) {
    try {
        co_await replanForever(plugin);
    } catch (const std::exception& e) {
        report(QByteArray("error ") + e.what());
    }
    ::_exit(2);
}

[[noreturn]] void runWriter(const QString& file) {
    int argc = 1;
    char name[] = "plan_writer";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const QDBusConnection noBus = QDBusConnection::connectToBus(
        QStringLiteral("unix:path=/nonexistent/plan-writer"), QStringLiteral("none"));
    tallowick::plugins::DesktopNotifications plugin(noBus, file);
    auto task = run(plugin);
    app.exec();
    ::_exit(2);
}

[[maybe_unused]] const bool writerMode = [] {
    const QString file = qEnvironmentVariable(planWriterFileVariable);
    if (!file.isEmpty())
        runWriter(file);
    return false;
}();

} // namespace

} // namespace notiftest
