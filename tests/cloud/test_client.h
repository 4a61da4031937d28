#pragma once
// A blocking WebSocket client for tests: one request at a time, events queued.

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>

#include <QUrl>
#include <QWebSocket>

#include "protocol/frames.h"

namespace cloudtest {

using tallowick::cloud::Json;
using tallowick::cloud::ServerMessage;

class TestClient {
  public:
    // Connects and says hello unless told not to.
    explicit TestClient(const QUrl& url, bool hello = true);
    ~TestClient();
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    // Sends a request and waits for its answer (events arriving meanwhile are queued).
    ServerMessage call(std::string_view op, Json args = Json::object());
    // The result of a request that must succeed (a failure is reported to gtest).
    Json ok(std::string_view op, Json args = Json::object());
    // The error code of a request ("" when it succeeded).
    std::string code(std::string_view op, Json args = Json::object());
    // Sends text as is and waits for the next answer.
    ServerMessage raw(const std::string& text);
    // The next event, waiting up to timeoutMs.
    std::optional<Json> event(int timeoutMs = 10000);
    std::size_t queuedEvents() const { return events_.size(); }
    // Waits until the server closes the socket.
    bool waitClosed(int timeoutMs = 10000);

    // When the newest message arrived, before it was decoded: benchmarks time the
    // service up to here.
    std::chrono::steady_clock::time_point lastArrival() const { return lastArrival_; }

    // Conveniences.
    Json signUp(const std::string& email, const std::string& password = "secret-pass");
    Json signIn(const std::string& email, const std::string& password = "secret-pass");

  private:
    std::optional<ServerMessage> waitAnswer(int timeoutMs);
    QWebSocket socket_;
    std::deque<std::string> inbox_;
    std::chrono::steady_clock::time_point lastArrival_;
    std::deque<Json> events_;
    tallowick::cloud::RequestId nextId_ = 1;
};

// A socket that has said hello and resumed the session of token, for tests that
// send many requests without waiting for their answers (the answers to those two
// come first, with ids 1 and 2).
std::unique_ptr<QWebSocket> openResumed(const QUrl& url, const Json& token);

// {"field": {"int": n}} style data from pairs of name and Value.
Json data(std::initializer_list<std::pair<const char*, tallowick::cloud::Value>> fields);

} // namespace cloudtest
