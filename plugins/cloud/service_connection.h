#pragma once
// One WebSocket to the cloud service: opens it in the background, says hello,
// numbers the requests and hands each answer to its request, passes events on,
// and reconnects by itself after a loss, with pauses that grow to a bound.

#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include "deferred.h"
#include "protocol/frames.h"

namespace tallowick::plugins::cloudclient {

struct ReconnectPolicy {
    std::chrono::milliseconds firstPause{500};
    std::chrono::milliseconds longestPause{30000};
    // An attempt that has not opened by then is given up.
    std::chrono::milliseconds attemptLimit{10000};
};

class ServiceConnection : public QObject {
    Q_OBJECT

  public:
    enum class State {
        Starting, // no attempt has ended yet
        Open,     // hello answered: requests can be sent
        Offline,  // the last attempt failed or the socket was lost; another follows
    };

    ServiceConnection(QUrl url, ReconnectPolicy policy, QObject* parent = nullptr);
    ~ServiceConnection() override;

    // The first attempt starts from the event loop, never inside this call.
    void start();
    // Closes the socket and makes no further attempt.
    void stop();

    State state() const { return state_; }
    bool isOpen() const { return state_ == State::Open; }
    // The pause before the next attempt after a loss (grows with each failure).
    std::chrono::milliseconds nextPause() const { return pause_; }

    // Sends one request; the result object, or cloud::CloudError with the
    // service's code. Fails at once with "unavailable" when the socket is not
    // open, and with "unavailable" when it closes before the answer.
    Deferred<cloud::Json> request(std::string_view op, cloud::Json arguments = cloud::Json::object());

  signals:
    void opened();
    // The socket was lost or an attempt failed (requests in flight have failed).
    void wentOffline();
    // A snapshot, listen_error or closing event.
    void eventReceived(const cloud::ServerMessage& event);

  private:
    void attempt();
    // The socket, made on the first attempt: making one loads the TLS library.
    QWebSocket& socket();
    void onConnected();
    void onDisconnected();
    void onText(const QString& text);
    void failInFlight();
    void scheduleNext();

    QUrl url_;
    ReconnectPolicy policy_;
    std::unique_ptr<QWebSocket> socket_;
    QTimer retry_;
    QTimer attemptTimer_;
    State state_ = State::Starting;
    bool stopped_ = false;
    bool socketUp_ = false;
    bool tlsLoading_ = false;
    std::chrono::milliseconds pause_;
    cloud::RequestId nextId_ = 1;
    cloud::RequestId helloId_ = 0;
    std::unordered_map<cloud::RequestId, Deferred<cloud::Json>> inFlight_;
};

} // namespace tallowick::plugins::cloudclient
