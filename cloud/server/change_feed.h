#pragma once
// The LISTEN connection that tells this server of commits made by other processes
// on a PostgreSQL database. When the database drops it (a restart, a failover), it
// is made again, waiting longer after each failed attempt up to a bound; once it
// stands again the log is read, since notifications sent meanwhile are lost.

#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace tallowick::cloud {

class PostgresConnection;

class ChangeFeed : public QObject {
    Q_OBJECT
  public:
    // changed runs on the event loop when another backend than ownPid() committed,
    // and after every connection made. Waits between attempts start at firstRetryMs
    // and double up to maxRetryMs.
    ChangeFeed(std::string conninfo, std::function<int()> ownPid, std::function<void()> changed,
               int firstRetryMs, int maxRetryMs, QObject* parent = nullptr);
    ~ChangeFeed() override;

    // Connects now; a failure is retried like a drop.
    void start();
    bool listening() const { return connection_ != nullptr; }
    // Connections made so far (the first one included).
    int connections() const { return connections_; }

  private:
    void connectNow();
    void readable();
    void dropped();

    std::string conninfo_;
    std::function<int()> ownPid_;
    std::function<void()> changed_;
    int firstRetryMs_;
    int maxRetryMs_;
    int nextRetryMs_;
    int connections_ = 0;
    std::unique_ptr<PostgresConnection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer retry_;
};

} // namespace tallowick::cloud
