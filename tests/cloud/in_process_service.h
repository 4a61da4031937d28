#pragma once
// The service in the test's own process, on a settable clock, so that lock-outs,
// session ends and rates can be tested without waiting.

#include <memory>

#include <QTemporaryDir>
#include <QUrl>

#include "cloud_server.h"
#include "database.h"

namespace cloudtest {

class InProcessService {
  public:
    // database: "" for SQLite in a temporary folder, or a postgresql:// URL.
    explicit InProcessService(const QString& database = {},
                              std::function<void(tallowick::cloud::ServerSettings&)> adjust = {});
    ~InProcessService();

    QUrl wsUrl() const;
    QUrl httpUrl() const;
    tallowick::cloud::ManualClock& clock() { return clock_; }
    tallowick::cloud::CloudServer& server() { return *server_; }
    tallowick::cloud::Database& database() { return *db_; }
    QString databaseUrl() const { return url_; }
    QString mailFile() const { return dir_.path() + QStringLiteral("/mail.txt"); }
    QString mails() const;
    // Runs the event loop until the mail command has run.
    bool waitForMail(int count, int timeoutMs = 10000);

  private:
    QTemporaryDir dir_;
    QString url_;
    tallowick::cloud::ManualClock clock_;
    std::unique_ptr<tallowick::cloud::Database> db_;
    std::unique_ptr<tallowick::cloud::CloudServer> server_;
    quint16 port_ = 0;
};

// The engines the suite runs on: "sqlite" always, "postgres" when the private
// cluster could start.
std::vector<std::string> engines();
// A fresh database for one test on the given engine ("" for SQLite).
QString freshDatabase(const std::string& engine);

} // namespace cloudtest
