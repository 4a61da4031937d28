#pragma once
// The listening socket, in front of Qt HTTP Server: it bounds the connections of
// each client address, gives every HTTP request a deadline, and reads the head of
// each request before Qt does, so that a request line, headers or a body past their
// bounds are answered (414, 431, 413) and the connection closed before anything
// big is buffered. Qt HTTP Server 6.4 has none of these bounds itself. After an
// upgrade it reads the header of each client frame before Qt WebSockets does.

#include <functional>
#include <map>
#include <optional>
#include <utility>

#include <QSslConfiguration>
#include <QTcpServer>

#include "server_settings.h"

namespace tallowick::cloud {

class GuardedConnection;

class ConnectionGate : public QTcpServer {
    Q_OBJECT
  public:
    ConnectionGate(const ServerSettings& settings, QObject* parent = nullptr);
    ~ConnectionGate() override;
    void setTls(const QSslConfiguration& tls) { tls_ = tls; }
    // The object whose readyRead slots read requests (the HTTP server): a refused
    // request is taken away from it.
    void setReader(QObject* reader) { reader_ = reader; }
    // A WebSocket took over this peer's connection: its own deadlines (hello, ping)
    // apply from now on. Its client frames are still looked at: at one without a mask,
    // failFraming is called (to close the WebSocket with 1002) and the connection ends.
    void upgraded(const QHostAddress& address, quint16 port, std::function<void()> failFraming);
    int openFrom(const QString& address) const;

  protected:
    void incomingConnection(qintptr handle) override;

  private:
    friend class GuardedConnection;
    const ServerSettings& settings_;
    std::optional<QSslConfiguration> tls_;
    QObject* reader_ = nullptr;
    std::map<QString, int> open_;
    std::map<std::pair<QString, quint16>, GuardedConnection*> upgrading_;
};

} // namespace tallowick::cloud
