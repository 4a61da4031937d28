#pragma once
// One client's WebSocket: its hello, its sign-in state, its listeners and its rate.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <QObject>
#include <QTimer>
#include <QWebSocket>

#include "protocol/frames.h"

namespace tallowick::cloud {

class CloudServer;

class ClientConnection : public QObject {
    Q_OBJECT
  public:
    ClientConnection(CloudServer& server, std::unique_ptr<QWebSocket> socket);
    ~ClientConnection() override;

    void sendText(const std::string& text);
    const std::optional<std::string>& uid() const { return uid_; }
    // The account was deleted or disabled: the socket is signed out and its
    // listeners of the account's data end.
    void endSession();
    // Closes with a closing event (flood, shutdown).
    void closeWith(std::string_view code, const std::string& message,
                   QWebSocketProtocol::CloseCode closeCode);
    // The client broke the framing: closed with 1002, without a closing event.
    void failFraming(const std::string& message);

  private:
    void closeSocket(QWebSocketProtocol::CloseCode closeCode, const std::string& message);
    void onText(const QString& text);
    // Serves a request now, or after this socket's earlier requests when they wait.
    void dispatch(Request request);
    // Answers a frame now, or after the answers of this socket's earlier requests.
    void answerInTurn(const std::string& text);
    // The answer of the request being served: after this socket's writes in flight.
    void answerServed(const std::string& text);
    // Goes on with what waited, as far as the writes in flight allow.
    void resumeHeld();
    void serve(const Request& request);
    void serveDocuments(const Request& request);
    void serveAccounts(const Request& request);
    bool admitRequest();
    void refreshSession();
    void signInAs(const std::string& uid, const std::string& email, const std::string& tokenHash);
    void signOutLocally(std::string_view code);
    Json userJson() const;
    // Something came from the peer: it is still there.
    void heard();

    CloudServer& server_;
    std::unique_ptr<QWebSocket> socket_;
    std::string address_;
    bool hello_ = false;
    bool closing_ = false;
    int queuedWrites_ = 0;
    // Requests and answers that wait for this socket's writes in flight: a read sees
    // the writes sent before it, and answers keep the order of the requests.
    struct HeldRequest {
        Request request;
        std::size_t bytes;
    };
    std::deque<std::variant<HeldRequest, std::string>> held_;
    std::size_t heldBytes_ = 0;
    std::size_t frameBytes_ = 0;
    std::optional<std::string> uid_;
    std::string email_;
    std::string tokenHash_;
    std::int64_t sessionCheckedAt_ = 0;
    double tokens_ = 0;
    std::int64_t refilledAt_ = 0;
    std::int64_t refusalWindowStart_ = 0;
    int refusals_ = 0;
    // Closes a socket that says no hello in time, and one that stops answering pings.
    QTimer helloDeadline_;
    QTimer pingTimer_;
    QTimer pongDeadline_;
};

} // namespace tallowick::cloud
