/*
 * A test peer that speaks HTTP/1.1 and client-side WebSocket framing by hand over a QTcpSocket
 * bound to a chosen source address. Every wait spins the Qt event loop in slices of at most 10 ms
 * until data arrives, the connection closes or a QDeadlineTimer runs out. fill and waitClosed move
 * socket bytes into the in_ buffer. status and upgrade consume an HTTP head from the front of in_,
 * then nextText takes whole frames from there, and call and code build on nextText. closed_ is set
 * from the socket's signals and ends every wait.
 */
#include "raw_peer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>

namespace cloudtest {

using namespace tallowick::cloud;

// Binding to from with port 0 lets the system choose the source port while the server sees the
// chosen loopback address. A failed bind marks the peer closed, so connected() is false and later
// waits return at once. A timeout error does not end the connection, so it leaves closed_ alone.
RawPeer::RawPeer(const QString& from, quint16 port, int timeoutMs) {
    QObject::connect(&socket_, &QAbstractSocket::disconnected, [this] { closed_ = true; });
    QObject::connect(&socket_, &QAbstractSocket::errorOccurred, [this](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::SocketTimeoutError) {
            closed_ = true;
        }
    });
    if (!socket_.bind(QHostAddress(from), 0)) {
        closed_ = true;
        return;
    }
    socket_.connectToHost(QHostAddress::LocalHost, port);
    // Waits here so that the constructor returns either connected or not. A refused connection
    // sets closed_ through errorOccurred and ends the loop before the deadline.
    QDeadlineTimer deadline(timeoutMs);
    while (socket_.state() != QAbstractSocket::ConnectedState && !closed_ && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
}

void RawPeer::send(const QByteArray& bytes) {
    socket_.write(bytes);
    socket_.flush();
}

// Returns true as soon as any bytes arrive, not a whole message, so callers loop. Bytes already
// waiting are taken even after the deadline, so fill(0) drains the socket without blocking.
bool RawPeer::fill(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        if (socket_.bytesAvailable() > 0) {
            in_ += socket_.readAll();
            return true;
        }
        if (closed_ || socket_.state() == QAbstractSocket::UnconnectedState || deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
}

bool RawPeer::waitClosed(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!closed_ && socket_.state() != QAbstractSocket::UnconnectedState) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Reading while waiting keeps in in_ whatever the server sent before it closed.
        in_ += socket_.readAll();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

int RawPeer::status(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    qsizetype end = -1;
    // After the deadline, remainingTime() is 0, so fill returns false unless bytes are already
    // waiting, and the loop ends.
    while ((end = in_.indexOf("\r\n\r\n")) < 0) {
        if (!fill(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
    }
    if (end < 0 || !in_.startsWith("HTTP/1.")) {
        return 0;
    }
    const QByteArray head = in_.left(end);
    in_.remove(0, end + 4);
    qsizetype length = 0;
    for (const auto& line : head.split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            // "content-length:" is 15 bytes. trimmed() drops the space and the line's trailing \r,
            // so "Content-Length: 12\r" gives 12. Without the header the body length stays 0.
            length = line.mid(15).trimmed().toLongLong();
        }
    }
    while (in_.size() < length && fill(static_cast<int>(deadline.remainingTime()))) {
    }
    // The body is dropped, or as much of it as arrived, so the next answer starts at the front of
    // in_.
    in_.remove(0, std::min(length, in_.size()));
    // "HTTP/1.1 " is 9 bytes and the three status digits follow it: "HTTP/1.1 404 Not Found" gives
    // 404.
    return head.mid(9, 3).toInt();
}

bool RawPeer::upgrade(const QByteArray& path, int timeoutMs) {
    send("GET " + path +
         " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    QDeadlineTimer deadline(timeoutMs);
    qsizetype end = -1;
    while ((end = in_.indexOf("\r\n\r\n")) < 0) {
        if (!fill(static_cast<int>(deadline.remainingTime()))) {
            return false;
        }
    }
    const bool switched = in_.startsWith("HTTP/1.1 101");
    // Only the head is removed, so frames the server sent right after the 101 stay in in_ for
    // nextText.
    in_.remove(0, end + 4);
    return switched;
}

namespace {
// Builds one final (0x80) client frame with the mask bit set in the length byte, as the WebSocket
// standard requires of clients. Lengths below 126 fit in that byte. Lengths up to 65535 use marker
// 126 and two big-endian bytes, so 300 becomes 0xFE 0x01 0x2C. Larger lengths use marker 127 and
// eight bytes. Each payload byte is then XORed with the fixed four-byte mask in turn.
QByteArray frame(unsigned char opcode, const QByteArray& payload) {
    QByteArray out;
    out.append(static_cast<char>(0x80 | opcode));
    const auto n = static_cast<quint64>(payload.size());
    if (n < 126) {
        out.append(static_cast<char>(0x80 | n));
    } else if (n < 65536) {
        out.append(static_cast<char>(0x80 | 126));
        out.append(static_cast<char>(n >> 8));
        out.append(static_cast<char>(n & 0xff));
    } else {
        out.append(static_cast<char>(0x80 | 127));
        for (int i = 7; i >= 0; --i) {
            out.append(static_cast<char>((n >> (8 * i)) & 0xff));
        }
    }
    const char mask[4] = {0x12, 0x34, 0x56, 0x78};
    out.append(mask, 4);
    for (qsizetype i = 0; i < payload.size(); ++i) {
        out.append(static_cast<char>(payload[i] ^ mask[i % 4]));
    }
    return out;
}
} // namespace

void RawPeer::sendText(const std::string& text) {
    send(frame(0x1, QByteArray::fromStdString(text)));
}

std::optional<std::string> RawPeer::nextText(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        // One whole server frame (never masked) at the front of in_?
        if (in_.size() >= 2) {
            const auto b0 = static_cast<unsigned char>(in_[0]);
            const auto b1 = static_cast<unsigned char>(in_[1]);
            quint64 length = b1 & 0x7f;
            qsizetype header = 2;
            if (length == 126 && in_.size() >= 4) {
                length = (static_cast<quint64>(static_cast<unsigned char>(in_[2])) << 8) |
                         static_cast<unsigned char>(in_[3]);
                header = 4;
            } else if (length == 127 && in_.size() >= 10) {
                length = 0;
                for (int i = 0; i < 8; ++i) {
                    length = (length << 8) | static_cast<unsigned char>(in_[2 + i]);
                }
                header = 10;
            } else if (length >= 126) {
                header = -1;
            }
            if (header > 0 && static_cast<quint64>(in_.size()) >= header + length) {
                const QByteArray payload = in_.mid(header, static_cast<qsizetype>(length));
                in_.remove(0, header + static_cast<qsizetype>(length));
                // A text frame is returned. A ping is counted and, with answerPings set, echoed as
                // a pong with the same payload. A close frame drops the connection and yields no
                // message. Any other frame is skipped.
                const unsigned opcode = b0 & 0x0f;
                if (opcode == 0x1) {
                    return payload.toStdString();
                }
                if (opcode == 0x9) {
                    ++pingsSeen;
                    if (answerPings) {
                        send(frame(0xA, payload));
                    }
                } else if (opcode == 0x8) {
                    socket_.disconnectFromHost();
                    return std::nullopt;
                }
                continue;
            }
        }
        if (!fill(static_cast<int>(deadline.remainingTime()))) {
            return std::nullopt;
        }
    }
}

ServerMessage RawPeer::call(std::string_view op, Json args, int timeoutMs) {
    // Ids start at 1 and grow with each call. While waiting, events and answers with other ids are
    // read and dropped. On timeout or close, a made-up Error with code no-answer is returned.
    const RequestId id = nextId_++;
    sendText(encodeRequest(id, op, std::move(args)));
    QDeadlineTimer deadline(timeoutMs);
    while (auto text = nextText(static_cast<int>(deadline.remainingTime()))) {
        auto m = decodeServerMessage(*text);
        if (m.kind != ServerMessage::Kind::Event && m.id == id) {
            return m;
        }
    }
    ServerMessage none;
    none.kind = ServerMessage::Kind::Error;
    none.code = "no-answer";
    return none;
}

std::string RawPeer::code(std::string_view op, Json args, int timeoutMs) {
    const auto m = call(op, std::move(args), timeoutMs);
    // An empty string means success, which tests compare against directly. Any other answer gives
    // its error code, including no-answer.
    return m.kind == ServerMessage::Kind::Result ? std::string() : m.code;
}

} // namespace cloudtest
