/*
 * Keeps one WebSocket to the cloud service, reconnecting after each loss with a pause that doubles
 * up to the policy's longest and returns to the first pause once a hello is answered. Each
 * connection first sends a hello; only its successful answer sets Open and emits opened. request
 * gives each call a fresh id and keeps its Deferred in inFlight_ until the matching answer settles
 * it, and a lost socket rejects every one still waiting as unavailable. socketUp_ marks an attempt
 * or live socket, so attempt runs one at a time and onDisconnected runs only after one.
 */
#include "service_connection.h"

#include <algorithm>
#include <utility>

#include <QCoreApplication>
#include <QPointer>
#include <QSslSocket>
#include <QThreadPool>

#include "protocol/error_codes.h"
#include "protocol/limits.h"

namespace tallowick::plugins::cloudclient {

namespace {

std::exception_ptr unavailable(const char* why) {
    return std::make_exception_ptr(cloud::CloudError(cloud::codes::unavailable, why));
}

} // namespace

ServiceConnection::ServiceConnection(QUrl url, ReconnectPolicy policy, QObject* parent)
    : QObject(parent), url_(std::move(url)), policy_(policy), pause_(policy.firstPause) {
    retry_.setSingleShot(true);
    attemptTimer_.setSingleShot(true);
    connect(&retry_, &QTimer::timeout, this, &ServiceConnection::attempt);
    // Aborting a slow attempt ends the socket unconnected, which runs onDisconnected and schedules
    // the next try.
    connect(&attemptTimer_, &QTimer::timeout, this, [this] { socket().abort(); });
}

ServiceConnection::~ServiceConnection() {
    stopped_ = true;
    // No answer comes now; a callback that holds its own result would keep both.
    for (auto& [id, deferred] : inFlight_) {
        deferred.dropCallback();
    }
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

QWebSocket& ServiceConnection::socket() {
    if (socket_) {
        return *socket_;
    }
    socket_ = std::make_unique<QWebSocket>();
    connect(socket_.get(), &QWebSocket::connected, this, &ServiceConnection::onConnected);
    // A failed attempt and a lost socket both end in the unconnected state.
    connect(socket_.get(), &QWebSocket::stateChanged, this, [this](QAbstractSocket::SocketState state) {
        // socketUp_ guards against a state change with no attempt under way, such as one after
        // onDisconnected already ran.
        if (state == QAbstractSocket::UnconnectedState && socketUp_) {
            onDisconnected();
        }
    });
    connect(socket_.get(), &QWebSocket::textMessageReceived, this, &ServiceConnection::onText);
    socket_->setMaxAllowedIncomingMessageSize(cloud::limits::hardFrameBytes);
    return *socket_;
}

void ServiceConnection::start() {
    stopped_ = false;
    // With a socket already made or the TLS load under way, the next attempt is simply scheduled
    // at once.
    if (socket_ || tlsLoading_) {
        retry_.start(0);
        return;
    }
    // Making the first socket loads the TLS library (some 40 ms): another core loads it first.
    tlsLoading_ = true;
    // QPointer lets the pool's task notice that the connection was destroyed before it finished.
    QThreadPool::globalInstance()->start([self = QPointer<ServiceConnection>(this)] {
        (void)QSslSocket::supportsSsl();
        // The application object outlives the pool's work; this connection may not.
        QMetaObject::invokeMethod(
            qApp,
            [self] {
                if (self && !self->stopped_)
                    self->retry_.start(0);
            },
            Qt::QueuedConnection);
    });
}

void ServiceConnection::stop() {
    stopped_ = true;
    retry_.stop();
    attemptTimer_.stop();
    if (socket_) {
        socket_->abort();
    }
}

void ServiceConnection::attempt() {
    if (stopped_ || socketUp_) {
        return;
    }
    socketUp_ = true;
    attemptTimer_.start(policy_.attemptLimit);
    socket().open(url_);
    // A socket still unconnected right after open is handled on a later turn of the event loop,
    // rechecking both conditions, so the retry loop goes on.
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (socketUp_ && socket_->state() == QAbstractSocket::UnconnectedState)
                    onDisconnected();
            },
            Qt::QueuedConnection);
    }
}

void ServiceConnection::onConnected() {
    // The hello takes its id from the same counter as requests, so its answer cannot be taken for
    // another.
    helloId_ = nextId_++;
    socket_->sendTextMessage(QString::fromStdString(cloud::encodeRequest(
        helloId_, cloud::ops::hello, cloud::Json{{"protocol", cloud::limits::protocolVersion}})));
}

void ServiceConnection::onDisconnected() {
    attemptTimer_.stop();
    socketUp_ = false;
    helloId_ = 0;
    failInFlight();
    // wentOffline is emitted only on the change, so repeated failed attempts while offline emit it
    // once.
    const bool changed = state_ != State::Offline;
    state_ = State::Offline;
    if (changed) {
        emit wentOffline();
    }
    scheduleNext();
}

void ServiceConnection::scheduleNext() {
    if (stopped_) {
        return;
    }
    retry_.start(pause_);
    // The current pause is used, then doubled: with a first pause of 1 and a longest of 30 the
    // waits run 1, 2, 4, 8, 16, 30, 30.
    pause_ = std::min(pause_ * 2, policy_.longestPause);
}

void ServiceConnection::failInFlight() {
    // The map is emptied before rejecting, so a callback that issues a new request does not change
    // the map being walked.
    auto inFlight = std::exchange(inFlight_, {});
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
    // The hello answer counts only before Open; an error answer means the service refused this
    // protocol.
    if (*message.id == helloId_ && state_ != State::Open) {
        attemptTimer_.stop();
        if (message.kind == cloud::ServerMessage::Kind::Error) {
            socket_->abort(); // a service of another protocol: try again later
            return;
        }
        state_ = State::Open;
        pause_ = policy_.firstPause;
        emit opened();
        return;
    }
    auto found = inFlight_.find(*message.id);
    if (found == inFlight_.end()) {
        return;
    }
    // The entry is copied and erased before settling, so a callback already finds the request
    // gone.
    Deferred<cloud::Json> deferred = found->second;
    inFlight_.erase(found);
    if (message.kind == cloud::ServerMessage::Kind::Error) {
        deferred.reject(std::make_exception_ptr(cloud::CloudError(message.code, message.message)));
    } else {
        deferred.resolve(std::move(message.result));
    }
}

Deferred<cloud::Json> ServiceConnection::request(std::string_view op, cloud::Json arguments) {
    Deferred<cloud::Json> deferred;
    // Requests are never queued while not Open; they fail at once as unavailable.
    if (state_ != State::Open) {
        deferred.reject(unavailable("the cloud service cannot be reached"));
        return deferred;
    }
    const cloud::RequestId id = nextId_++;
    inFlight_.emplace(id, deferred);
    socket_->sendTextMessage(QString::fromStdString(cloud::encodeRequest(id, op, std::move(arguments))));
    return deferred;
}

} // namespace tallowick::plugins::cloudclient
