#include "connection_gate.h"

#include <functional>

#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>

namespace tallowick::cloud {

namespace {

// A refused connection gets this long to take its answer before it is cut.
constexpr int refusalGraceMs = 2000;

// A frame length past which the next header is not looked for: the WebSocket
// closes the connection at its frame bound (1009) long before.
constexpr quint64 farFrame = quint64{1} << 62;

struct Refusal {
    int status;
    const char* reason;
    const char* text;
};

const Refusal badRequest{400, "Bad Request", "the request could not be read\n"};
const Refusal timedOut{408, "Request Timeout", "the request did not arrive in time\n"};
const Refusal lengthRequired{411, "Length Required", "a body needs a Content-Length\n"};
const Refusal bodyTooLarge{413, "Content Too Large", "the request body is too large\n"};
const Refusal lineTooLong{414, "URI Too Long", "the request line is too long\n"};
const Refusal tooManyConnections{429, "Too Many Requests", "too many connections from this address\n"};
const Refusal headerTooLarge{431, "Request Header Fields Too Large", "the request headers are too large\n"};

// Answers and closes without reading on; cut after a grace if the peer does not
// take the answer.
void refuseAndClose(QTcpSocket* socket, const Refusal& r, bool plain) {
    socket->setReadBufferSize(1);
    if (plain) {
        const QByteArray body(r.text);
        socket->write("HTTP/1.1 " + QByteArray::number(r.status) + " " + r.reason +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    }
    socket->disconnectFromHost();
    QTimer::singleShot(refusalGraceMs, socket, [socket] { socket->abort(); });
}

} // namespace

// Follows the requests of one connection (it is a child of its socket, so it lives
// exactly as long as the connection, WebSocket or not) and counts it for its address.
class GuardedConnection : public QObject {
  public:
    GuardedConnection(ConnectionGate& gate, QTcpSocket* socket, QString address)
        : QObject(socket), gate_(gate), socket_(socket), address_(std::move(address)),
          port_(socket->peerPort()) {
        ++gate_.open_[address_];
        deadline_.setSingleShot(true);
        connect(&deadline_, &QTimer::timeout, this, [this] {
            if (state_ == State::Upgrading) {
                socket_->abort();
            } else if (state_ == State::Head && lines_ == 0 && line_.isEmpty()) {
                // Nothing of a request came (a new or a kept-alive connection): an
                // answer could cross a request just being sent, so it is only closed.
                state_ = State::Refused;
                socket_->disconnectFromHost();
                QTimer::singleShot(refusalGraceMs, socket_, [s = socket_] { s->abort(); });
            } else {
                refuse(timedOut);
            }
        });
        deadline_.start(gate_.settings_.requestTimeoutMs);
        connect(socket_, &QIODevice::readyRead, this, &GuardedConnection::onReadyRead);
        connect(socket_, &QIODevice::bytesWritten, this, [this] {
            // An answer went out: the next request has its own deadline.
            if ((state_ == State::Head || state_ == State::Body) && !deadline_.isActive()) {
                deadline_.start(gate_.settings_.requestTimeoutMs);
            }
        });
        connect(socket_, &QAbstractSocket::disconnected, socket_, &QObject::deleteLater);
    }

    ~GuardedConnection() override {
        auto it = gate_.open_.find(address_);
        if (it != gate_.open_.end() && --it->second <= 0) {
            gate_.open_.erase(it);
        }
        auto up = gate_.upgrading_.find({address_, port_});
        if (up != gate_.upgrading_.end() && up->second == this) {
            gate_.upgrading_.erase(up);
        }
    }

    void upgraded(std::function<void()> failFraming) {
        deadline_.stop();
        state_ = State::Upgraded;
        failFraming_ = std::move(failFraming);
        // Made after the WebSocket's own reader: counts what that reader took.
        connect(socket_, &QIODevice::readyRead, this, &GuardedConnection::afterFrames);
        // Frames the client sent right behind its request are buffered already.
        buffered_ = 0;
        next_ = 0;
        checkFrames();
    }

  private:
    enum class State { Head, Body, Upgrading, Upgraded, Failed, Refused };

    // Reads the header of each client frame before the WebSocket does, and fails the
    // connection at the first one without a mask (RFC 6455, 5.1): Qt WebSockets 6.4
    // serves such frames. Nothing is consumed here. The WebSocket reads a header in
    // pieces as they come and may leave part of a frame buffered, so the bytes of a
    // header are kept as they are seen, and the place of the next byte to look at is
    // counted from what stays buffered after the WebSocket read.
    void checkFrames() {
        if (state_ == State::Failed) {
            socket_->skip(socket_->bytesAvailable());
            return;
        }
        if (state_ != State::Upgraded) {
            return;
        }
        const qint64 available = socket_->bytesAvailable();
        while (next_ < available) {
            const QByteArray bytes = socket_->peek(std::min<qint64>(available, next_ + 10)).mid(next_);
            qsizetype used = 0;
            while (used < bytes.size() && header_.size() < headerSize()) {
                header_ += bytes[used++];
            }
            next_ += used;
            if (header_.size() >= 2 && (static_cast<uchar>(header_[1]) & 0x80) == 0) {
                return failFraming();
            }
            if (header_.size() < headerSize()) {
                break;
            }
            const auto at = [&](int i) { return static_cast<quint64>(static_cast<uchar>(header_[i])); };
            quint64 length = at(1) & 0x7f;
            if (length >= 126) {
                const int last = length == 126 ? 3 : 9;
                length = 0;
                for (int i = 2; i <= last; ++i) {
                    length = (length << 8) | at(i);
                }
            }
            header_.clear();
            // The masking key, then the payload.
            next_ += 4 + static_cast<qint64>(std::min(length, farFrame));
        }
        buffered_ = available;
    }

    // What the header being read has: two bytes, then its extended length.
    qsizetype headerSize() const {
        if (header_.size() < 2) {
            return 2;
        }
        const int length = static_cast<uchar>(header_[1]) & 0x7f;
        return length == 126 ? 4 : length == 127 ? 10 : 2;
    }

    void afterFrames() {
        if (state_ == State::Upgraded) {
            const qint64 available = socket_->bytesAvailable();
            next_ -= buffered_ - available;
            buffered_ = available;
        }
    }

    // Nothing more of this client is read: what is buffered goes unserved (frames
    // before the bad one in the same read too), the WebSocket is closed with 1002, and
    // the connection ends once that is sent (a peer that does not take it is cut at
    // the WebSocket's closing deadline).
    void failFraming() {
        state_ = State::Failed;
        socket_->skip(socket_->bytesAvailable());
        if (failFraming_) {
            failFraming_();
        }
        socket_->disconnectFromHost();
    }

    void onReadyRead() {
        if (state_ != State::Head && state_ != State::Body) {
            return;
        }
        // What the HTTP server has not read yet; it reads all of it right after this.
        const QByteArray chunk = socket_->peek(socket_->bytesAvailable());
        qsizetype pos = 0;
        while (pos < chunk.size() && (state_ == State::Head || state_ == State::Body)) {
            if (state_ == State::Body) {
                const qsizetype n = std::min<qint64>(bodyLeft_, chunk.size() - pos);
                bodyLeft_ -= n;
                pos += n;
                if (bodyLeft_ == 0) {
                    complete();
                }
                continue;
            }
            const qsizetype end = chunk.indexOf('\n', pos);
            const qsizetype take = (end < 0 ? chunk.size() : end + 1) - pos;
            headBytes_ += take;
            line_ += chunk.mid(pos, end < 0 ? take : take - 1);
            pos += take;
            const auto& s = gate_.settings_;
            if (lines_ == 0 && line_.size() > s.maxRequestLineBytes) {
                return refuse(lineTooLong);
            }
            if (headBytes_ > s.maxHeaderBytes) {
                return refuse(headerTooLarge);
            }
            if (end < 0) {
                break;
            }
            if (line_.endsWith('\r')) {
                line_.chop(1);
            }
            if (line_.isEmpty()) {
                if (lines_ > 0) {
                    endOfHead();
                } else {
                    headBytes_ = 0; // a blank line before the request line is let through
                }
            } else {
                if (lines_ > 0) {
                    header(line_);
                }
                ++lines_;
            }
            line_.clear();
        }
    }

    void header(const QByteArray& line) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) {
            return; // the HTTP server answers what it cannot read
        }
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 n = value.toLongLong(&ok);
            if (!ok || n < 0 || (contentLength_ >= 0 && contentLength_ != n)) {
                badLength_ = true;
            }
            contentLength_ = n;
        } else if (name == "transfer-encoding") {
            chunked_ = true;
        } else if (name == "upgrade") {
            upgrade_ = true;
        }
    }

    void endOfHead() {
        if (chunked_) {
            return refuse(lengthRequired);
        }
        if (badLength_) {
            return refuse(badRequest);
        }
        if (contentLength_ > gate_.settings_.maxBodyBytes) {
            return refuse(bodyTooLarge);
        }
        if (upgrade_) {
            // The WebSocket reads on from here; until it takes over, the deadline holds.
            state_ = State::Upgrading;
            gate_.upgrading_[{address_, port_}] = this;
            // Qt HTTP Server drops every connection of the socket when it hands it over,
            // and the WebSocket server reads the handshake in a call queued behind this
            // one: connected here, the check comes before the WebSocket's reader.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    connect(socket_, &QIODevice::readyRead, this, &GuardedConnection::checkFrames,
                            Qt::UniqueConnection);
                },
                Qt::QueuedConnection);
            return;
        }
        bodyLeft_ = std::max<qint64>(contentLength_, 0);
        state_ = State::Body;
        if (bodyLeft_ == 0) {
            complete();
        }
    }

    // A whole request is in: its answer is the handler's to give, in its time.
    void complete() {
        deadline_.stop();
        state_ = State::Head;
        headBytes_ = 0;
        lines_ = 0;
        contentLength_ = -1;
        chunked_ = upgrade_ = badLength_ = false;
    }

    void refuse(const Refusal& r) {
        state_ = State::Refused;
        deadline_.stop();
        if (gate_.reader_) {
            QObject::disconnect(socket_, SIGNAL(readyRead()), gate_.reader_, nullptr);
        }
        if (socket_->isTransactionStarted()) {
            socket_->rollbackTransaction();
        }
        socket_->skip(socket_->bytesAvailable());
        refuseAndClose(socket_, r, true);
    }

    ConnectionGate& gate_;
    QTcpSocket* socket_;
    QString address_;
    quint16 port_;
    QTimer deadline_;
    State state_ = State::Head;
    QByteArray line_;
    qint64 headBytes_ = 0;
    int lines_ = 0;
    qint64 contentLength_ = -1;
    qint64 bodyLeft_ = 0;
    bool chunked_ = false;
    bool upgrade_ = false;
    bool badLength_ = false;
    // After the upgrade: the next byte of the client's frames to look at, counted
    // from the first byte still buffered; what was buffered when last looked at; and
    // the bytes seen of the frame header being read.
    qint64 next_ = 0;
    qint64 buffered_ = 0;
    QByteArray header_;
    std::function<void()> failFraming_;
};

ConnectionGate::ConnectionGate(const ServerSettings& settings, QObject* parent)
    : QTcpServer(parent), settings_(settings) {}

ConnectionGate::~ConnectionGate() {
    // Their guards count themselves out of this object's maps as they go.
    qDeleteAll(findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly));
}

void ConnectionGate::upgraded(const QHostAddress& address, quint16 port, std::function<void()> failFraming) {
    auto it = upgrading_.find({address.toString(), port});
    if (it != upgrading_.end()) {
        it->second->upgraded(std::move(failFraming));
        upgrading_.erase(it);
    }
}

int ConnectionGate::openFrom(const QString& address) const {
    const auto it = open_.find(address);
    return it == open_.end() ? 0 : it->second;
}

void ConnectionGate::incomingConnection(qintptr handle) {
    QTcpSocket* socket = nullptr;
    if (tls_) {
        auto* ssl = new QSslSocket(this);
        ssl->setSslConfiguration(*tls_);
        socket = ssl;
    } else {
        socket = new QTcpSocket(this);
    }
    if (!socket->setSocketDescriptor(handle)) {
        delete socket;
        return;
    }
    const QString address = socket->peerAddress().toString();
    if (openFrom(address) >= settings_.maxConnectionsPerAddress) {
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        // Over TLS nothing can be said before the handshake: the connection is just closed.
        refuseAndClose(socket, tooManyConnections, !tls_);
        return;
    }
    new GuardedConnection(*this, socket, address);
    if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
        connect(ssl, &QSslSocket::sslErrors, ssl, [ssl] { ssl->abort(); });
        ssl->startServerEncryption();
    }
    addPendingConnection(socket);
}

} // namespace tallowick::cloud
