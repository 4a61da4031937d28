#pragma once
// The service: one port with the WebSocket at /v1/ws, GET /healthz and the
// password-reset page.

#include <memory>
#include <set>

#include <QAbstractHttpServer>
#include <QTimer>

#include "access_rules.h"
#include "account_service.h"
#include "change_feed.h"
#include "clock.h"
#include "database.h"
#include "document_service.h"
#include "listener_hub.h"
#include "mailer.h"
#include "password_hasher.h"
#include "server_settings.h"
#include "write_queue.h"

class QSocketNotifier;

namespace tallowick::cloud {

class ClientConnection;
class ConnectionGate;

class CloudServer : public QAbstractHttpServer {
    Q_OBJECT
  public:
    // db and clock outlive the server; writer is a second connection to the same
    // database, for the commit thread alone.
    CloudServer(ServerSettings settings, Database& db, std::unique_ptr<Database> writer, const Clock& clock,
                QObject* parent = nullptr);
    ~CloudServer() override;

    // Listens; returns the port. Throws std::runtime_error with a clear message.
    quint16 start();
    QString publicUrl() const { return publicUrl_; }

    const ServerSettings& settings() const { return settings_; }
    const Clock& clock() const { return clock_; }
    Database& database() { return db_; }
    DocumentService& documents() { return documents_; }
    WriteQueue& writes() { return writes_; }
    AccountService& accounts() { return *accounts_; }
    ListenerHub& hub() { return hub_; }
    RateWindow& supportRate() { return supportRate_; }
    Mailer& mailer() { return mailer_; }
    PasswordHasher& hasher() { return hasher_; }
    // Changes were committed elsewhere (a notification): deliver them soon, once per loop turn.
    void schedulePoll();
    // Removes the change log's old part and records that no longer count (old
    // sign-in failures, used or expired reset tokens, ended sessions); the poll does
    // it every 10 minutes.
    void housekeep();
    void forget(ClientConnection* c) { connections_.erase(c); }
    // The LISTEN connection on PostgreSQL (none on SQLite), made by start().
    ChangeFeed* changeFeed() { return feed_.get(); }
    std::size_t connectionCount() const { return connections_.size(); }

  protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

  private:
    void acceptWebSockets();
    void pollNow();
    void deliverCommitted(const CommittedWrites& writes);
    void endSessions(const std::set<std::string>& uids);
    void serveResetPage(const QHttpServerRequest& request, QTcpSocket* socket);

    ServerSettings settings_;
    Database& db_;
    const Clock& clock_;
    QString publicUrl_;
    DocumentService documents_;
    WriteQueue writes_;
    PasswordHasher hasher_;
    Mailer mailer_;
    std::unique_ptr<AccountService> accounts_;
    ListenerHub hub_;
    RateWindow supportRate_;
    ConnectionGate* gate_;
    std::set<ClientConnection*> connections_;
    std::unique_ptr<ChangeFeed> feed_;
    QTimer pollTimer_;
    bool pollScheduled_ = false;
    int pollFailures_ = 0;
    std::int64_t housekeptAt_ = 0;
};

} // namespace tallowick::cloud
