#include "service_connection.h"

#include <algorithm>
#include <utility>

#include "protocol/error_codes.h"
#include "protocol/limits.h"

namespace tallowick::plugins::cloudclient {

namespace {

std::exception_ptr unavailable(const char* why) {
    return std::make_exception_ptr(cloud::CloudError(cloud::codes::unavailable, why));
}

} // namespace

ServiceConnection::ServiceConnection(QUrl url, ReconnectPolicy policy, QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_policy(policy), m_pause(policy.firstPause) {
    m_socket.setParent(this);
    m_retry.setSingleShot(true);
    m_attemptTimer.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ServiceConnection::attempt);
    connect(&m_attemptTimer, &QTimer::timeout, this, [this] { m_socket.abort(); });
    connect(&m_socket, &QWebSocket::connected, this, &ServiceConnection::onConnected);
    // A failed attempt and a lost socket both end in the unconnected state.
    connect(&m_socket, &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState && m_socketUp) {
            onDisconnected();
        }
    });
    connect(&m_socket, &QWebSocket::textMessageReceived, this, &ServiceConnection::onText);
    m_socket.setMaxAllowedIncomingMessageSize(cloud::limits::hardFrameBytes);
}

ServiceConnection::~ServiceConnection() {
    m_stopped = true;
    m_socket.disconnect(this);
    m_socket.abort();
}

void ServiceConnection::start() {
    m_stopped = false;
    m_retry.start(0);
}

void ServiceConnection::stop() {
    m_stopped = true;
    m_retry.stop();
    m_attemptTimer.stop();
    m_socket.abort();
}

void ServiceConnection::attempt() {
    if (m_stopped || m_socketUp) {
        return;
    }
    m_socketUp = true;
    m_attemptTimer.start(m_policy.attemptLimit);
    m_socket.open(m_url);
    if (m_socket.state() == QAbstractSocket::UnconnectedState) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_socketUp && m_socket.state() == QAbstractSocket::UnconnectedState)
                    onDisconnected();
            },
            Qt::QueuedConnection);
    }
}

void ServiceConnection::onConnected() {
    m_helloId = m_nextId++;
    m_socket.sendTextMessage(QString::fromStdString(cloud::encodeRequest(
        m_helloId, cloud::ops::hello, cloud::Json{{"protocol", cloud::limits::protocolVersion}})));
}

void ServiceConnection::onDisconnected() {
    m_attemptTimer.stop();
    m_socketUp = false;
    m_helloId = 0;
    failInFlight();
    const bool changed = m_state != State::Offline;
    m_state = State::Offline;
    if (changed) {
        emit wentOffline();
    }
    scheduleNext();
}

void ServiceConnection::scheduleNext() {
    if (m_stopped) {
        return;
    }
    m_retry.start(m_pause);
    m_pause = std::min(m_pause * 2, m_policy.longestPause);
}

void ServiceConnection::failInFlight() {
    auto inFlight = std::exchange(m_inFlight, {});
    for (auto& [id, deferred] : inFlight) {
        deferred.reject(unavailable("the connection to the cloud service was lost"));
    }
}

void ServiceConnection::onText(const QString& text) {
    cloud::ServerMessage message;
    try {
        message = cloud::decodeServerMessage(text.toStdString());
    } catch (const cloud::CloudError&) {
        return; // a frame this client cannot read is dropped
    }
    if (message.kind == cloud::ServerMessage::Kind::Event) {
        emit eventReceived(message);
        return;
    }
    if (!message.id) {
        return;
    }
    if (*message.id == m_helloId && m_state != State::Open) {
        m_attemptTimer.stop();
        if (message.kind == cloud::ServerMessage::Kind::Error) {
            m_socket.abort(); // a service of another protocol: try again later
            return;
        }
        m_state = State::Open;
        m_pause = m_policy.firstPause;
        emit opened();
        return;
    }
    auto found = m_inFlight.find(*message.id);
    if (found == m_inFlight.end()) {
        return;
    }
    Deferred<cloud::Json> deferred = found->second;
    m_inFlight.erase(found);
    if (message.kind == cloud::ServerMessage::Kind::Error) {
        deferred.reject(std::make_exception_ptr(cloud::CloudError(message.code, message.message)));
    } else {
        deferred.resolve(std::move(message.result));
    }
}

Deferred<cloud::Json> ServiceConnection::request(std::string_view op, cloud::Json arguments) {
    Deferred<cloud::Json> deferred;
    if (m_state != State::Open) {
        deferred.reject(unavailable("the cloud service cannot be reached"));
        return deferred;
    }
    const cloud::RequestId id = m_nextId++;
    m_inFlight.emplace(id, deferred);
    m_socket.sendTextMessage(QString::fromStdString(cloud::encodeRequest(id, op, std::move(arguments))));
    return deferred;
}

} // namespace tallowick::plugins::cloudclient
