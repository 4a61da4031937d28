/*
 * Runs a CloudServer inside the test process on a database picked by URL, with a manual clock and
 * a mail command that appends each mail to a file in a temporary folder. The constructor opens the
 * database, builds the settings, lets the caller adjust them and then starts the server on a port
 * the system picks. wsUrl and httpUrl are built from that port, and waitForMail reads the mail
 * file while pumping the event loop.
 */
#include "in_process_service.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include "open_database.h"

namespace cloudtest {

using namespace tallowick::cloud;

InProcessService::InProcessService(const QString& database, std::function<void(ServerSettings&)> adjust) {
    // An empty database argument gives a SQLite URL for cloud.db in the temporary folder, which
    // lives as long as this object.
    url_ =
        database.isEmpty() ? QStringLiteral("sqlite:") + dir_.path() + QStringLiteral("/cloud.db") : database;
    db_ = openDatabase(url_);
    ServerSettings s;
    s.listenHost = QStringLiteral("127.0.0.1");
    // Port 0 lets the system choose the port; start() returns the port actually bound, and both
    // URLs use it.
    s.port = 0;
    s.dataDir = dir_.path();
    s.hashLimits = HashLimits::minimum();
    // Each mail is appended to mail.txt and followed by an "--end--" line, which is what
    // waitForMail counts.
    s.mailCommand = QStringLiteral("cat >> '") + mailFile() + QStringLiteral("'; echo '--end--' >> '") +
                    mailFile() + QStringLiteral("'");
    if (adjust) {
        adjust(s);
    }
    // The server gets db_ by reference plus a second connection of its own, opened on the same
    // URL.
    server_ = std::make_unique<CloudServer>(s, *db_, openDatabase(url_), clock_);
    port_ = server_->start();
}

InProcessService::~InProcessService() {
    // The server goes first because it holds a reference to *db_.
    server_.reset();
    db_.reset();
}

QUrl InProcessService::wsUrl() const {
    return QUrl(QStringLiteral("ws://127.0.0.1:%1/v1/ws").arg(port_));
}
QUrl InProcessService::httpUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port_));
}

QString InProcessService::mails() const {
    QFile f(mailFile());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool InProcessService::waitForMail(int count, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The wait ends only when at least count mails are in the file and no mail command is still
    // running, so the last mail is complete.
    while (mails().count(QStringLiteral("--end--")) < count || server_->mailer().running() > 0) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

} // namespace cloudtest
