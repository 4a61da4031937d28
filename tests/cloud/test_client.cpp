/*
 * Implements TestClient on one QWebSocket. Each incoming text frame is stamped with its arrival
 * time and queued undecoded in inbox_, and only the waiting methods decode it. waitAnswer and
 * event drain inbox_ in arrival order and move events into events_, so an event that arrives
 * before an answer is kept for a later event() call. call numbers requests from nextId_, raw sends
 * and waits for the next non-event message, and ok and code reduce that message to a result or an
 * error code. Every wait runs the Qt event loop, so a QCoreApplication must exist.
 */
#include "test_client.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace cloudtest {

using namespace tallowick::cloud;

namespace {
// Runs the loop until done() or the deadline.
template <typename F> bool spin(int timeoutMs, F done) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}
} // namespace

TestClient::TestClient(const QUrl& url, bool hello) {
    QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) {
        lastArrival_ = std::chrono::steady_clock::now();
        inbox_.push_back(text.toStdString());
    });
    socket_.open(url);
    // Waits for either outcome of open: connected, or back to unconnected after a failure.
    // connected() then tells which one happened.
    spin(10000, [this] {
        return socket_.state() == QAbstractSocket::ConnectedState ||
               socket_.state() == QAbstractSocket::UnconnectedState;
    });
    // hello goes through ok, so a refused hello is recorded as a gtest failure.
    if (hello && connected()) {
        ok(ops::hello, Json{{"protocol", 1}});
    }
}

TestClient::~TestClient() {
    socket_.close();
}

std::optional<ServerMessage> TestClient::waitAnswer(int timeoutMs) {
    std::optional<ServerMessage> answer;
    spin(timeoutMs, [&] {
        // Stops at the first non-event message. Any frames after it stay in inbox_ for the next
        // wait.
        while (!inbox_.empty()) {
            auto m = decodeServerMessage(inbox_.front());
            inbox_.pop_front();
            if (m.kind == ServerMessage::Kind::Event) {
                events_.push_back(m.body);
            } else {
                answer = std::move(m);
                return true;
            }
        }
        // A dropped connection ends the wait early and leaves answer empty.
        return !connected();
    });
    return answer;
}

ServerMessage TestClient::call(std::string_view op, Json args) {
    // Ids run 1, 2, 3 and so on in call order. raw does not use or advance them.
    return raw(encodeRequest(nextId_++, op, std::move(args)));
}

ServerMessage TestClient::raw(const std::string& text) {
    socket_.sendTextMessage(QString::fromStdString(text));
    // The answer is not matched against the request id: whichever non-event message comes next is
    // returned.
    auto answer = waitAnswer(30000);
    if (!answer) {
        // A timeout or a closed socket becomes an Error with code "no-answer", so callers still
        // get a ServerMessage to inspect.
        ServerMessage none;
        none.kind = ServerMessage::Kind::Error;
        none.code = "no-answer";
        none.message = "the server did not answer";
        return none;
    }
    return *answer;
}

Json TestClient::ok(std::string_view op, Json args) {
    const auto m = call(op, std::move(args));
    if (m.kind != ServerMessage::Kind::Result) {
        ADD_FAILURE() << op << " failed: " << m.code << " " << m.message;
        // Returns an empty object so the test can keep running after the recorded failure.
        return Json::object();
    }
    return m.result;
}

std::string TestClient::code(std::string_view op, Json args) {
    const auto m = call(op, std::move(args));
    return m.kind == ServerMessage::Kind::Result ? std::string() : m.code;
}

std::optional<Json> TestClient::event(int timeoutMs) {
    // Unlike waitAnswer, this drains all of inbox_ and drops any non-event messages it finds
    // there.
    spin(timeoutMs, [&] {
        while (!inbox_.empty()) {
            auto m = decodeServerMessage(inbox_.front());
            inbox_.pop_front();
            if (m.kind == ServerMessage::Kind::Event) {
                events_.push_back(m.body);
            }
        }
        return !events_.empty() || !connected();
    });
    if (events_.empty()) {
        return std::nullopt;
    }
    // Events come out in arrival order, including those queued during earlier calls.
    Json e = std::move(events_.front());
    events_.pop_front();
    return e;
}

bool TestClient::waitClosed(int timeoutMs) {
    return spin(timeoutMs, [this] { return socket_.state() == QAbstractSocket::UnconnectedState; });
}

Json TestClient::signUp(const std::string& email, const std::string& password) {
    return ok(ops::createAccount, Json{{"email", email}, {"password", password}});
}

Json TestClient::signIn(const std::string& email, const std::string& password) {
    return ok(ops::signIn, Json{{"email", email}, {"password", password}});
}

std::unique_ptr<QWebSocket> openResumed(const QUrl& url, const Json& token) {
    auto socket = std::make_unique<QWebSocket>();
    socket->open(url);
    spin(5000, [&] { return socket->state() == QAbstractSocket::ConnectedState; });
    socket->sendTextMessage(QString::fromStdString(encodeRequest(1, ops::hello, Json{{"protocol", 1}})));
    socket->sendTextMessage(QString::fromStdString(encodeRequest(2, ops::resume, Json{{"token", token}})));
    return socket;
}

Json data(std::initializer_list<std::pair<const char*, Value>> fields) {
    Map m;
    for (const auto& [name, value] : fields) {
        m.set(name, value);
    }
    return mapToJson(m);
}

} // namespace cloudtest
