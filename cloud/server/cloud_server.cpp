/*
 * Implements the service's single listening port and ties the service's parts together. The
 * constructor routes the write queue's commit callback and the listener hub's send and
 * session-ending callbacks back into this server. Frames go out only to connections still in its
 * set. start() must run before anything is served: it checks the address and TLS files, binds the
 * connection gate, derives the public URL and mail sender, creates the account service and, on
 * PostgreSQL, a change feed. Hub polls come from a timer or from notifications folded into one
 * queued call, and polls also trigger housekeeping. HTTP requests are routed to the WebSocket
 * upgrade, the health check or the reset page.
 */
#include "cloud_server.h"

#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <QWebSocket>

#include "client_connection.h"
#include "connection_gate.h"
#include "postgres_connection.h"
#include "reset_page.h"

namespace tallowick::cloud {

CloudServer::CloudServer(ServerSettings settings, Database& db, std::unique_ptr<Database> writer,
                         const Clock& clock, QObject* parent)
    : QAbstractHttpServer(parent), settings_(std::move(settings)), db_(db), clock_(clock),
      documents_(db_, clock_),
      writes_(std::move(writer), clock_, [this](const CommittedWrites& w) { deliverCommitted(w); }),
      hasher_(settings_.hashLimits, settings_.hashWorkers, settings_.hashQueue, settings_.maxHashesPerAddress,
              settings_.maxHashesPerSocket),
      mailer_(settings_.mailCommand),
      hub_(
          db_, documents_,
          [this](const void* owner, const std::string& text) {
              // owner is the opaque key the hub keeps for a ClientConnection. It is used only
              // after the set confirms that connection still exists, so a frame for a connection
              // already gone is dropped.
              auto* c = static_cast<ClientConnection*>(const_cast<void*>(owner));
              if (connections_.count(c)) {
                  c->sendText(text);
              }
          },
          [this](const std::set<std::string>& uids) { endSessions(uids); }),
      supportRate_(settings_.supportMessagesPer10Minutes, 10 * microsPerMinute),
      gate_(new ConnectionGate(settings_, this)) {
    // With its reader known, the gate can detach this server's readyRead handler from a socket it
    // refuses, so the HTTP server stops parsing it.
    gate_->setReader(this);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &CloudServer::acceptWebSockets);
    // Changes committed by other processes (admin commands, other servers) are found
    // by this timer when nothing else wakes the hub.
    connect(&pollTimer_, &QTimer::timeout, this, &CloudServer::pollNow);
}

CloudServer::~CloudServer() {
    // Writes already received are kept and answered before the sockets go.
    writes_.flush();
    // The loop runs over a copy of the set, so it is unaffected if a connection removes itself
    // from connections_ while being deleted.
    for (auto* c : std::set<ClientConnection*>(connections_)) {
        delete c;
    }
    // Blocks until the hasher's worker jobs are done, before the remaining members are destroyed.
    hasher_.waitForDone();
}

quint16 CloudServer::start() {
    // TLS is on as soon as either file is given, so giving only one is reported below and does not
    // fall back to a plain listener.
    const bool tls = !settings_.tlsCert.isEmpty() || !settings_.tlsKey.isEmpty();
    const QHostAddress address(settings_.listenHost == QStringLiteral("localhost")
                                   ? QStringLiteral("127.0.0.1")
                                   : settings_.listenHost);
    if (address.isNull()) {
        throw std::runtime_error("--listen needs a numeric address or localhost, not \"" +
                                 settings_.listenHost.toStdString() + "\"");
    }
    if (tls) {
        if (settings_.tlsCert.isEmpty() || settings_.tlsKey.isEmpty()) {
            throw std::runtime_error("TLS needs both --tls-cert and --tls-key");
        }
        QFile certFile(settings_.tlsCert), keyFile(settings_.tlsKey);
        if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("cannot read the TLS certificate or key");
        }
        const auto certs = QSslCertificate::fromData(certFile.readAll(), QSsl::Pem);
        const QSslKey key(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
        QSslKey ecKey;
        // The key is read as RSA first; if that does not parse, the file is rewound and read again
        // as an EC key.
        if (key.isNull()) {
            keyFile.seek(0);
            ecKey = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
        }
        if (certs.isEmpty() || (key.isNull() && ecKey.isNull())) {
            throw std::runtime_error("the TLS certificate or key is not valid PEM");
        }
        QSslConfiguration tlsConfiguration;
        tlsConfiguration.setLocalCertificate(certs.first());
        tlsConfiguration.setPrivateKey(key.isNull() ? ecKey : key);
        tlsConfiguration.setProtocol(QSsl::SecureProtocols);
        gate_->setTls(tlsConfiguration);
    } else if (!address.isLoopback()) {
        throw std::runtime_error(
            "without --tls-cert and --tls-key the service listens on loopback addresses only; "
            "refusing to listen on " +
            settings_.listenHost.toStdString());
    }
    // A failed listen gives port 0. With settings_.port set to 0, the system picks a free port and
    // serverPort() reports it.
    const quint16 port = gate_->listen(address, settings_.port) ? gate_->serverPort() : 0;
    if (port != 0) {
        // The HTTP server takes connections from the gate only once listening has succeeded.
        bind(gate_);
    }
    if (port == 0) {
        throw std::runtime_error("cannot listen on " + settings_.listenHost.toStdString() + ":" +
                                 std::to_string(settings_.port));
    }
    publicUrl_ = settings_.publicUrl;
    if (publicUrl_.isEmpty()) {
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? QStringLiteral("[") + address.toString() + QStringLiteral("]")
                                 : address.toString();
        publicUrl_ = (tls ? QStringLiteral("https://") : QStringLiteral("http://")) + host +
                     QStringLiteral(":") + QString::number(port);
    }
    while (publicUrl_.endsWith(QLatin1Char('/'))) {
        publicUrl_.chop(1);
    }
    QString from = settings_.mailFrom;
    if (from.isEmpty()) {
        // The sender's domain is the public URL's host, unless that host is empty or an IP
        // address, in which case localhost is used.
        const QString host = QUrl(publicUrl_).host();
        from = QStringLiteral("Tallowick <no-reply@") +
               (host.isEmpty() || !QHostAddress(host).isNull() ? QStringLiteral("localhost") : host) +
               QStringLiteral(">");
    }
    mailer_.setFrom(from);
    // The account service exists only from here on, so accounts() is usable only after start().
    accounts_ = std::make_unique<AccountService>(db_, clock_, hasher_, mailer_, settings_, publicUrl_, this);
    accounts_->normaliseStoredEmails();
    // Only a PostgreSQL connection gets a change feed; otherwise the poll timer alone finds
    // commits made by other processes.
    if (const auto* pg = dynamic_cast<const PostgresConnection*>(&db_.connection())) {
        // The commit thread's own commits reach the listeners straight from it; its
        // notifications would only make the hub read the log for nothing.
        const auto* own = dynamic_cast<const PostgresConnection*>(&writes_.connection());
        // The first lambda reports the writer's backend pid (0 when the writer is not PostgreSQL)
        // so the feed can tell those notifications apart; any other notification schedules a poll.
        feed_ = std::make_unique<ChangeFeed>(
            pg->conninfo(), [own] { return own ? own->backendPid() : 0; }, [this] { schedulePoll(); },
            settings_.feedRetryFirstMs, settings_.feedRetryMaxMs);
        feed_->start();
    }
    pollTimer_.start(settings_.pollIntervalMs);
    return port;
}

void CloudServer::schedulePoll() {
    // Many notifications in one loop turn collapse into a single queued pollNow, because the flag
    // stays set until that call runs.
    if (pollScheduled_) {
        return;
    }
    pollScheduled_ = true;
    QMetaObject::invokeMethod(this, &CloudServer::pollNow, Qt::QueuedConnection);
}

void CloudServer::pollNow() {
    // The flag is cleared first, so a notification arriving during this poll queues another one.
    pollScheduled_ = false;
    try {
        hub_.poll();
        // A successful poll resets the backoff used after storage errors.
        pollFailures_ = 0;
        // housekeptAt_ starts at 0, so the first successful poll housekeeps; after that it runs at
        // most once per 10 minutes.
        if (clock_.nowMicros() - housekeptAt_ > 10 * microsPerMinute) {
            housekeep();
        }
    } catch (const StorageError& e) {
        // Listeners stay. A poll that a notification asked for is tried again soon,
        // as the next notification may be long in coming (the first use of a
        // connection that the database dropped fails, and makes it again).
        const int wait =
            std::min(settings_.feedRetryMaxMs, settings_.feedRetryFirstMs << std::min(pollFailures_++, 16));
        // The delay doubles with each failure in a row, with the shift capped at 16 and the delay
        // capped at feedRetryMaxMs: with a 100 ms first delay, failures 0, 1, 2 give 100, 200, 400
        // ms. A retry is armed only when it comes sooner than the regular timer.
        if (wait < settings_.pollIntervalMs) {
            QTimer::singleShot(wait, this, &CloudServer::schedulePoll);
        }
    } catch (const Json::exception&) {
    }
}

// Runs for each batch the write queue commits and hands it straight to the hub; storage and JSON
// errors stop here instead of reaching the queue's callback.
void CloudServer::deliverCommitted(const CommittedWrites& writes) {
    try {
        hub_.committed(writes);
    } catch (const StorageError&) {
        // As in pollNow: what was not delivered is read from the log next time.
    } catch (const Json::exception&) {
    }
}

void CloudServer::endSessions(const std::set<std::string>& uids) {
    // The loop runs over a copy of the set and checks membership again, since ending one session
    // can change connections_ while the loop runs.
    for (auto* c : std::vector<ClientConnection*>(connections_.begin(), connections_.end())) {
        // Connections that are not signed in have no uid and are skipped.
        if (connections_.count(c) && c->uid() && uids.count(*c->uid())) {
            c->endSession();
        }
    }
}

void CloudServer::housekeep() {
    const std::int64_t now = clock_.nowMicros();
    // The time is recorded before the database calls, so if they throw, the next attempt still
    // waits 10 minutes.
    housekeptAt_ = now;
    // The log is needed only until every process has read it; keep a wide margin.
    db_.pruneChanges(hub_.seenVersion() - 100000);
    // Every cutoff is taken from the same now read above, so they agree with each other.
    db_.purgeExpired(now - settings_.lockoutWindow, now, now - settings_.sessionIdle);
}

void CloudServer::acceptWebSockets() {
    // Every pending socket is taken in one call. A socket on any other path is closed with
    // policy-violation (1008) and deleted once control returns to the event loop.
    while (hasPendingWebSocketConnections()) {
        auto socket = nextPendingWebSocketConnection();
        if (!socket) {
            continue;
        }
        if (socket->requestUrl().path() != QStringLiteral("/v1/ws")) {
            auto* raw = socket.release();
            raw->close(QWebSocketProtocol::CloseCodePolicyViolated,
                       QStringLiteral("the WebSocket is at /v1/ws"));
            raw->deleteLater();
            continue;
        }
        const QHostAddress address = socket->peerAddress();
        const quint16 port = socket->peerPort();
        auto* c = new ClientConnection(*this, std::move(socket));
        // The connection is in the set before the gate is told of it, so hub sends and session
        // endings can reach it from then on.
        connections_.insert(c);
        // The gate finds its guard for this socket by peer address and port, and from then on
        // checks that client frames are masked. The QPointer makes the callback do nothing once
        // the connection is gone.
        gate_->upgraded(address, port, [c = QPointer<ClientConnection>(c)] {
            if (c) {
                c->failFraming("client frames must be masked");
            }
        });
    }
}

// Returning true claims the request; false leaves it to missingHandler, which answers 404.
bool CloudServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const QString path = request.url().path();
    if (path == QStringLiteral("/v1/ws") && !request.value(QByteArrayLiteral("upgrade")).isEmpty()) {
        // Answers and snapshots are small frames sent in quick succession: without
        // this the second waits for the peer's delayed acknowledgement.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Qt HTTP Server upgrades a request to a WebSocket only when the handler takes it.
        return true;
    }
    // The health check runs a cheap database read; a StorageError turns the 200 answer into a 503.
    if (path == QStringLiteral("/healthz") && request.method() == QHttpServerRequest::Method::Get) {
        bool ok = true;
        try {
            db_.currentVersion();
        } catch (const StorageError&) {
            ok = false;
        }
        makeResponder(request, socket)
            .write(ok ? QByteArrayLiteral("ok\n") : QByteArrayLiteral("database unavailable\n"), "text/plain",
                   ok ? QHttpServerResponder::StatusCode::Ok
                      : QHttpServerResponder::StatusCode::ServiceUnavailable);
        return true;
    }
    // Every method on /reset is claimed here; serveResetPage answers 405 to methods other than GET
    // and POST.
    if (path == QStringLiteral("/reset")) {
        serveResetPage(request, socket);
        return true;
    }
    return false;
}

void CloudServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    makeResponder(request, socket)
        .write(QByteArrayLiteral("not found\n"), "text/plain", QHttpServerResponder::StatusCode::NotFound);
}

void CloudServer::serveResetPage(const QHttpServerRequest& request, QTcpSocket* socket) {
    const auto method = request.method();
    if (method == QHttpServerRequest::Method::Get) {
        const std::string token =
            QUrlQuery(request.url()).queryItemValue(QStringLiteral("token")).toStdString();
        // An empty token or a storage error shows the expired page, which is in English unless the
        // token was valid and its language was read.
        bool valid = false;
        Language language = Language::English;
        try {
            valid = !token.empty() && accounts_->resetTokenValid(token);
            language = valid ? accounts_->resetLanguage(token) : language;
        } catch (const StorageError&) {
        }
        const QByteArray page =
            valid ? resetFormPage(token, {}, language) : resetMessagePage(ResetMessage::Expired, language);
        writeHtml(makeResponder(request, socket), page, QHttpServerResponder::StatusCode::Ok);
        return;
    }
    if (method != QHttpServerRequest::Method::Post) {
        makeResponder(request, socket)
            .write(QByteArrayLiteral("method not allowed\n"), "text/plain",
                   QHttpServerResponder::StatusCode::MethodNotAllowed);
        return;
    }
    const QUrlQuery form(QString::fromUtf8(request.body()));
    std::string token = form.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toStdString();
    std::string password = form.queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded).toStdString();
    // Qt HTTP Server 6.4 answers only from within the handler, so the handler waits
    // here (serving other sockets meanwhile) while the pool makes the hash; the
    // socket may go away in that time, and then nothing is written.
    QPointer<QTcpSocket> alive(socket);
    // The token is kept for the weak-password form, because the original is moved into
    // completeReset below.
    const std::string tokenForForm = token;
    Language language = Language::English;
    try {
        // The language is read before completeReset consumes the token; on a storage error it
        // stays English.
        language = accounts_->resetLanguage(token);
    } catch (const StorageError&) {
    }
    std::optional<AccountService::ResetOutcome> outcome;
    QEventLoop wait;
    try {
        const HashClient client{socket->peerAddress().toString().toStdString(), socket};
        accounts_->completeReset(std::move(token), std::move(password), client,
                                 [&](AccountService::ResetOutcome o) {
                                     outcome = o;
                                     wait.quit();
                                 });
        // The callback may run before completeReset returns, so the loop is entered only when no
        // outcome is set yet; otherwise exec would wait for a quit that has already happened.
        if (!outcome) {
            wait.exec();
        }
    } catch (const StorageError&) {
        // A storage error during the reset is shown as the busy page.
        outcome = AccountService::ResetOutcome::Busy;
    }
    // If the socket was destroyed while the loop ran, there is no one left to answer.
    if (!alive) {
        return;
    }
    QByteArray page;
    switch (*outcome) {
    case AccountService::ResetOutcome::Done:
        page = resetMessagePage(ResetMessage::Done, language);
        break;
    case AccountService::ResetOutcome::Expired:
        page = resetMessagePage(ResetMessage::Expired, language);
        break;
    case AccountService::ResetOutcome::WeakPassword:
        // A weak password shows the form again with the same token and the warning text.
        page = resetFormPage(tokenForForm, resetTexts(language).weakPassword, language);
        break;
    case AccountService::ResetOutcome::Busy:
        page = resetMessagePage(ResetMessage::Busy, language);
        break;
    }
    writeHtml(makeResponder(request, socket), page, QHttpServerResponder::StatusCode::Ok);
}

} // namespace tallowick::cloud
