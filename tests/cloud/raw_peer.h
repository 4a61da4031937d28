#pragma once
// A plain TCP peer from a chosen loopback address (127.0.0.2, 127.0.0.3, ...), so
// that tests and benchmarks can be several clients at once. It speaks HTTP and the
// WebSocket framing by hand, and never answers a ping unless told to.

#include <optional>
#include <string>

#include <QByteArray>
#include <QTcpSocket>

#include "protocol/frames.h"

namespace cloudtest {

class RawPeer {
  public:
    // Connects from `from` to 127.0.0.1:port; connected() says whether it worked.
    RawPeer(const QString& from, quint16 port, int timeoutMs = 10000);
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& bytes);
    qint64 bytesToWrite() const { return socket_.bytesToWrite(); }
    // Waits until the server has closed the connection (or reset it).
    bool waitClosed(int timeoutMs);
    void close() { socket_.abort(); }

    // HTTP: the status of the next answer (0 when none came), its head and body read.
    int status(int timeoutMs = 10000);

    // WebSocket: the opening handshake at path; true on "101".
    bool upgrade(const QByteArray& path = "/v1/ws", int timeoutMs = 10000);
    void sendText(const std::string& text);
    // The next text message; pings are seen (pingsSeen) but not answered unless
    // answerPings is set. None when the connection closed or the time ran out.
    std::optional<std::string> nextText(int timeoutMs = 10000);
    // Sends a request and waits for its answer, keeping events aside.
    tallowick::cloud::ServerMessage call(std::string_view op, tallowick::cloud::Json args,
                                         int timeoutMs = 30000);
    std::string code(std::string_view op, tallowick::cloud::Json args, int timeoutMs = 30000);
    bool answerPings = false;
    int pingsSeen = 0;

  private:
    bool fill(int timeoutMs);
    QTcpSocket socket_;
    QByteArray in_;
    bool closed_ = false;
    tallowick::cloud::RequestId nextId_ = 1;
};

} // namespace cloudtest
