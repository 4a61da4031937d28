/*
 * Serves one client WebSocket. It decodes text frames into requests, limits their rate with a
 * token bucket, requires hello first, and routes account and document operations to the server's
 * services. Document writes go to the server's write queue and are answered asynchronously. While
 * any are in flight (queuedWrites_), other requests and answers wait in held_ so that answers
 * leave in request order, and resumeHeld drains held_ as each write answers. The signed-in session
 * is checked against accounts at most every five seconds, and losing it ends the listeners that
 * anonymous access would refuse. Timers end a socket that sends no hello, stops answering pings or
 * stalls its closing handshake.
 */
#include "client_connection.h"

#include <QPointer>

#include "cloud_server.h"
#include "protocol/error_codes.h"
#include "protocol/limits.h"

namespace tallowick::cloud {

namespace {

// Minimum gap between two session checks in refreshSession: five seconds, counted in microseconds.
constexpr std::int64_t sessionCheckInterval = 5 * microsPerSecond;
// 4 << 20 = 4,194,304 bytes of held frames, past which dispatch has the write queue flushed.
constexpr std::size_t heldBytesBound = 4u << 20;

// Turns checkAccess's CloudError into false. signOutLocally uses it with no uid to decide which
// listeners may stay.
bool allowedFor(const DocumentPath& path, const std::optional<std::string>& uid) {
    try {
        checkAccess(Operation::Listen, path, uid);
        return true;
    } catch (const CloudError&) {
        return false;
    }
}

// The operations that enter the write queue; other requests wait while any of them are in flight.
bool isDocumentWrite(const std::string& op) {
    return op == ops::set || op == ops::update || op == ops::add || op == ops::remove;
}

// CloudError keeps its code and message. Storage, JSON and any other failure become "unavailable"
// with a fixed message instead of the exception's own text.
std::string encodeFailure(const RequestId& id, const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const CloudError& e) {
        return encodeError(id, e.code(), e.what());
    } catch (const StorageError&) {
        return encodeError(id, codes::unavailable, "the database is unavailable; nothing was written");
    } catch (const Json::exception&) {
        return encodeError(id, codes::unavailable, "a stored document could not be read");
    } catch (...) {
        return encodeError(id, codes::unavailable, "the write failed; nothing was written");
    }
}

} // namespace

// The token bucket starts full at requestBurst, and incoming messages and frames are capped at
// hardFrameBytes.
ClientConnection::ClientConnection(CloudServer& server, std::unique_ptr<QWebSocket> socket)
    : QObject(&server), server_(server), socket_(std::move(socket)) {
    address_ = socket_->peerAddress().toString().toStdString();
    tokens_ = server_.settings().requestBurst;
    refilledAt_ = server_.clock().nowMicros();
    socket_->setMaxAllowedIncomingMessageSize(limits::hardFrameBytes);
    socket_->setMaxAllowedIncomingFrameSize(limits::hardFrameBytes);
    connect(socket_.get(), &QWebSocket::textMessageReceived, this, &ClientConnection::onText);
    // A data type the endpoint does not accept ends the connection (RFC 6455, 7.4.1).
    connect(socket_.get(), &QWebSocket::binaryMessageReceived, this, [this](const QByteArray&) {
        closeWith(codes::invalidArgument, "binary frames are not part of the protocol",
                  QWebSocketProtocol::CloseCodeDatatypeNotSupported);
    });
    connect(socket_.get(), &QWebSocket::disconnected, this, [this] {
        server_.hub().removeAll(this);
        server_.forget(this);
        deleteLater();
    });
    const auto& s = server_.settings();
    helloDeadline_.setSingleShot(true);
    connect(&helloDeadline_, &QTimer::timeout, this, [this] {
        closeWith(codes::invalidArgument, "no hello arrived in time; the socket is closed",
                  QWebSocketProtocol::CloseCodePolicyViolated);
    });
    helloDeadline_.start(s.helloTimeoutMs);
    // Each ping starts the pong deadline only if it is not already running, so a run of missed
    // pongs keeps the first deadline instead of renewing it.
    connect(&pingTimer_, &QTimer::timeout, this, [this] {
        if (!pongDeadline_.isActive()) {
            pongDeadline_.start();
        }
        socket_->ping();
    });
    pingTimer_.start(s.pingIntervalMs);
    pongDeadline_.setSingleShot(true);
    pongDeadline_.setInterval(s.pongTimeoutMs);
    // A peer that answers nothing would not finish a closing handshake either.
    connect(&pongDeadline_, &QTimer::timeout, this, [this] { socket_->abort(); });
    connect(socket_.get(), &QWebSocket::pong, this, [this] { heard(); });
}

// Any pong or text frame counts as a sign of life and stops the pong deadline.
void ClientConnection::heard() {
    pongDeadline_.stop();
}

ClientConnection::~ClientConnection() {
    server_.hub().removeAll(this);
    server_.forget(this);
}

// Once closing has begun, or the socket is no longer connected, text is dropped.
void ClientConnection::sendText(const std::string& text) {
    if (!closing_ && socket_->state() == QAbstractSocket::ConnectedState) {
        socket_->sendTextMessage(QString::fromStdString(text));
    }
}

// If writes are in flight or anything is already held, the answer joins the back of held_ so it
// cannot overtake earlier answers.
void ClientConnection::answerInTurn(const std::string& text) {
    if (queuedWrites_ > 0 || !held_.empty()) {
        heldBytes_ += text.size();
        held_.emplace_back(text);
        return;
    }
    sendText(text);
}

// Serve failures use this. With writes in flight the answer goes to the front of held_; with none
// it leaves at once, even if held_ is not empty.
void ClientConnection::answerServed(const std::string& text) {
    if (queuedWrites_ > 0) {
        // The request served was the first in line, so its answer is too.
        heldBytes_ += text.size();
        held_.emplace_front(text);
        return;
    }
    sendText(text);
}

// Once anything is held, everything after it is held too. With held_ empty, a document write goes
// straight on behind the writes in flight, while a get, query or listen waits for them.
void ClientConnection::dispatch(Request request) {
    if (!held_.empty() || (queuedWrites_ > 0 && !isDocumentWrite(request.op))) {
        heldBytes_ += frameBytes_;
        held_.emplace_back(HeldRequest{std::move(request), frameBytes_});
        // Flushing commits the queued writes, whose answers then drain held_ through resumeHeld.
        if (heldBytes_ > heldBytesBound) {
            // Bounds what a socket keeps waiting: its writes are committed at once.
            server_.writes().flush();
        }
        return;
    }
    serve(request);
}

// Runs after each write answers. A held write is served at once and raises queuedWrites_ again, so
// the next non-write stops the loop until that write answers as well.
void ClientConnection::resumeHeld() {
    while (!held_.empty() && !closing_) {
        auto& next = held_.front();
        const auto* held = std::get_if<HeldRequest>(&next);
        // Writes go on to the queue behind those in flight; the rest waits for them.
        if (queuedWrites_ > 0 && !(held && isDocumentWrite(held->request.op))) {
            return;
        }
        auto item = std::move(next);
        held_.pop_front();
        if (auto* r = std::get_if<HeldRequest>(&item)) {
            // The min keeps the unsigned counter from wrapping below zero.
            heldBytes_ -= std::min(heldBytes_, r->bytes);
            // serve reads frameBytes_ when it enqueues a write, so the held request's own size is
            // restored first.
            frameBytes_ = r->bytes;
            serve(r->request);
        } else {
            const auto& text = std::get<std::string>(item);
            heldBytes_ -= std::min(heldBytes_, text.size());
            sendText(text);
        }
    }
    // Clears any remainder once nothing is held.
    if (held_.empty()) {
        heldBytes_ = 0;
    }
}

// Sends a closing event carrying the code and message before the close frame, and does so only
// once per socket.
void ClientConnection::closeWith(std::string_view code, const std::string& message,
                                 QWebSocketProtocol::CloseCode closeCode) {
    if (closing_) {
        return;
    }
    Json body = Json::object();
    body["error"] = {{"code", std::string(code)}, {"message", message}};
    sendText(encodeEvent(events::closing, std::move(body)));
    closeSocket(closeCode, message);
}

void ClientConnection::failFraming(const std::string& message) {
    if (!closing_) {
        closeSocket(QWebSocketProtocol::CloseCodeProtocolError, message);
    }
}

// closing_ is set first, which stops sendText and onText. The abort timer uses the socket as its
// context, so it is dropped if the socket goes first.
void ClientConnection::closeSocket(QWebSocketProtocol::CloseCode closeCode, const std::string& message) {
    closing_ = true;
    server_.hub().removeAll(this);
    socket_->close(closeCode, QString::fromStdString(message));
    // A peer that does not finish the closing handshake is cut.
    QTimer::singleShot(server_.settings().pongTimeoutMs, socket_.get(), [s = socket_.get()] { s->abort(); });
}

// Token bucket. With 10 requests per second, a burst of 20, 0.5 tokens and 150 ms since the last
// refill: 0.5 + 0.15 × 10 = 2.0, so the request is admitted and 1.0 token is left. Refusals are
// counted in ten-second windows, and reaching floodRefusals within one window closes the socket.
bool ClientConnection::admitRequest() {
    const auto& s = server_.settings();
    const std::int64_t now = server_.clock().nowMicros();
    tokens_ = std::min<double>(s.requestBurst,
                               tokens_ + static_cast<double>(now - refilledAt_) * s.requestsPerSecond / 1e6);
    refilledAt_ = now;
    if (tokens_ >= 1) {
        tokens_ -= 1;
        return true;
    }
    // A new window starts when more than ten seconds have passed since the current one began.
    if (now - refusalWindowStart_ > 10 * microsPerSecond) {
        refusalWindowStart_ = now;
        refusals_ = 0;
    }
    if (++refusals_ >= s.floodRefusals) {
        closeWith(codes::resourceExhausted, "too many requests; the socket is closed",
                  QWebSocketProtocol::CloseCodePolicyViolated);
    }
    return false;
}

// frameBytes_ is recorded before dispatch, because the write queue and the held-bytes bound read
// it.
void ClientConnection::onText(const QString& text) {
    heard();
    if (closing_) {
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    const std::string_view frame(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    frameBytes_ = frame.size();
    const bool admitted = admitRequest();
    // admitRequest may have closed the socket on a flood.
    if (closing_) {
        return;
    }
    auto decoded = decodeRequest(frame);
    // The refused request is still answered, under the id its frame carried, even if the frame was
    // malformed.
    if (!admitted) {
        // The refusal answers its request, so that the client can send it again later.
        const auto* error = std::get_if<FrameError>(&decoded);
        const std::optional<RequestId> id = error ? error->id : std::get<Request>(decoded).id;
        answerInTurn(encodeError(id, codes::resourceExhausted, "too many requests on this socket"));
        return;
    }
    if (auto* error = std::get_if<FrameError>(&decoded)) {
        answerInTurn(encodeError(error->id, error->code, error->message));
        return;
    }
    dispatch(std::move(std::get<Request>(decoded)));
}

// Only hello is served before hello; every other request first refreshes the session. Any
// exception, including one from hello, is answered through answerServed.
void ClientConnection::serve(const Request& request) {
    try {
        if (request.op == ops::hello) {
            const auto version = requireInteger(request.body, "protocol");
            if (version != limits::protocolVersion) {
                throw CloudError(codes::invalidArgument, "protocol " + std::to_string(version) +
                                                             " is not spoken here; this server speaks 1");
            }
            hello_ = true;
            helloDeadline_.stop();
            // The answer carries the server's clock in microseconds.
            sendText(encodeResult(request.id, Json{{"protocol", limits::protocolVersion},
                                                   {"server_time", server_.clock().nowMicros()}}));
            return;
        }
        if (!hello_) {
            throw CloudError(codes::invalidArgument, "the first request must be hello");
        }
        refreshSession();
        if (request.op == ops::createAccount || request.op == ops::signIn || request.op == ops::resume ||
            request.op == ops::signOut || request.op == ops::resetPassword ||
            request.op == ops::signInWithProvider) {
            serveAccounts(request);
        } else {
            serveDocuments(request);
        }
    } catch (...) {
        answerServed(encodeFailure(request.id, std::current_exception()));
    }
}

// get and query answer directly with sendText. dispatch serves them only when no writes are in
// flight and nothing is held, so their answers cannot overtake earlier ones.
void ClientConnection::serveDocuments(const Request& request) {
    const auto& op = request.op;
    const auto& body = request.body;
    auto& docs = server_.documents();
    if (op == ops::get) {
        const auto path = requireDocumentPath(body);
        checkAccess(Operation::Get, path, uid_);
        sendText(encodeResultMembers(request.id, docs.get(path).resultMembers()));
    } else if (op == ops::query) {
        const auto spec = QuerySpec::fromJson(body);
        checkAccess(Operation::Query, spec.collection, uid_);
        sendText(encodeResultMembers(request.id, docs.query(spec).resultMembers()));
    } else if (op == ops::set || op == ops::update || op == ops::add || op == ops::remove) {
        const bool add = op == ops::add;
        const auto path = add ? requireCollectionPath(body) : requireDocumentPath(body);
        WriteKind kind = WriteKind::Delete;
        Operation access = Operation::Delete;
        if (op == ops::set) {
            const bool merge = optionalBool(body, "merge", false);
            kind = merge ? WriteKind::Merge : WriteKind::Set;
            access = merge ? Operation::Merge : Operation::Set;
        } else if (op == ops::update) {
            kind = WriteKind::Update;
            access = Operation::Update;
        } else if (add) {
            kind = WriteKind::Add;
            access = Operation::Add;
        }
        checkAccess(access, path, uid_);
        Map data;
        if (kind != WriteKind::Delete) {
            const auto it = body.find("data");
            if (it == body.end()) {
                throw CloudError(codes::invalidArgument, "\"data\" is missing");
            }
            data = mapFromJson(*it, true);
            checkWrite(access, path, uid_, data);
        }
        // The per-address limit on support messages is checked after the access and data checks,
        // so a message refused by those uses no slot.
        if (add && path.text() == "support_messages" &&
            !server_.supportRate().admit(address_, server_.clock().nowMicros())) {
            throw CloudError(codes::resourceExhausted,
                             "too many support messages from this address; try later");
        }
        // The answer may arrive after this connection is gone; the QPointer then turns the
        // callback into a no-op. queuedWrites_ rises before enqueueing and falls in the callback,
        // which then drains held_.
        QPointer<ClientConnection> self(this);
        const RequestId id = request.id;
        ++queuedWrites_;
        server_.writes().enqueue(DocumentService::WriteRequest{kind, path, std::move(data)}, frameBytes_,
                                 [self, id](const DocumentService::WriteAnswer& a) {
                                     if (!self) {
                                         return;
                                     }
                                     --self->queuedWrites_;
                                     self->sendText(a.error ? encodeFailure(id, a.error)
                                                            : encodeResult(id, a.result));
                                     self->resumeHeld();
                                 });
    } else if (op == ops::listen) {
        const auto target = requireString(body, "target");
        if (server_.hub().count(this) >= limits::maxListenersPerSocket) {
            throw CloudError(codes::resourceExhausted, "a socket may hold at most 100 listeners");
        }
        std::optional<DocumentPath> document;
        std::optional<QuerySpec> query;
        if (target == "document") {
            document = requireDocumentPath(body);
            checkAccess(Operation::Listen, *document, uid_);
        } else if (target == "query") {
            query = QuerySpec::fromJson(body);
            checkAccess(Operation::Listen, query->collection, uid_);
            // A query listener needs both Listen and Query access on its collection.
            checkAccess(Operation::Query, query->collection, uid_);
        } else {
            throw CloudError(codes::invalidArgument, "\"target\" must be \"document\" or \"query\"");
        }
        // The answer goes out first; the first snapshot follows it.
        const RequestId id = request.id;
        server_.hub().add(this, std::move(document), std::move(query), [this, id](int listener) {
            sendText(encodeResult(id, Json{{"listener", listener}}));
        });
    } else if (op == ops::unlisten) {
        // Only listeners of this socket can be removed; an unknown id gives notFound.
        const auto listener = requireInteger(body, "listener");
        if (!server_.hub().remove(this, static_cast<int>(listener))) {
            throw CloudError(codes::notFound, "no such listener");
        }
        sendText(encodeResult(request.id, Json::object()));
    }
}

} // namespace tallowick::cloud

namespace tallowick::cloud {

// While signed out, uid is sent as an empty string.
Json ClientConnection::userJson() const {
    return Json{{"uid", uid_.value_or("")}, {"email", email_}};
}

// Switching to a different uid first ends the old identity, so listeners the anonymous rules
// refuse end with permissionDenied. Marking the session as checked now defers the next check by
// five seconds.
void ClientConnection::signInAs(const std::string& uid, const std::string& email,
                                const std::string& tokenHash) {
    if (uid_ && *uid_ != uid) {
        signOutLocally(codes::permissionDenied);
    }
    uid_ = uid;
    email_ = email;
    tokenHash_ = tokenHash;
    sessionCheckedAt_ = server_.clock().nowMicros();
}

// Clears the identity. For each listener id that retain returns after keeping those anonymous
// access allows, the client gets a listenError event.
void ClientConnection::signOutLocally(std::string_view code) {
    uid_.reset();
    email_.clear();
    tokenHash_.clear();
    for (const int listener :
         server_.hub().retain(this, [](const DocumentPath& p) { return allowedFor(p, {}); })) {
        Json body = Json::object();
        body["listener"] = listener;
        body["error"] = {{"code", std::string(code)}, {"message", "the listener ended with the sign-in"}};
        sendText(encodeEvent(events::listenError, std::move(body)));
    }
}

void ClientConnection::endSession() {
    if (uid_) {
        signOutLocally(codes::permissionDenied);
    }
}

// Asks accounts at most once per five seconds. A session that is gone signs the socket out
// locally, ending its protected listeners.
void ClientConnection::refreshSession() {
    if (!uid_) {
        return;
    }
    const std::int64_t now = server_.clock().nowMicros();
    if (now - sessionCheckedAt_ < sessionCheckInterval) {
        return;
    }
    sessionCheckedAt_ = now;
    if (!server_.accounts().checkSession(tokenHash_)) {
        signOutLocally(codes::permissionDenied);
    }
}

void ClientConnection::serveAccounts(const Request& request) {
    const auto& op = request.op;
    const auto& body = request.body;
    auto& accounts = server_.accounts();
    const RequestId id = request.id;
    // Creating an account and signing in finish asynchronously. On success the socket adopts the
    // session, and the plain token is sent only in this answer.
    if (op == ops::createAccount || op == ops::signIn) {
        std::string email = requireString(body, "email");
        std::string password = requireString(body, "password");
        QPointer<ClientConnection> self(this);
        AuthDone done = [self, id](std::optional<SignedIn> in, std::optional<CloudError> error) {
            if (!self) {
                return;
            }
            if (error) {
                self->sendText(encodeError(id, error->code(), error->what()));
                return;
            }
            self->signInAs(in->uid, in->email, in->tokenHash);
            self->sendText(encodeResult(id, Json{{"user", self->userJson()}, {"token", in->token}}));
        };
        if (op == ops::createAccount) {
            accounts.createAccount(std::move(email), std::move(password), {address_, this}, std::move(done));
        } else {
            accounts.signIn(std::move(email), std::move(password), {address_, this}, std::move(done));
        }
    } else if (op == ops::resume) {
        // resume fills tokenHash through its reference argument. A dead session throws, and serve
        // answers that error.
        std::string tokenHash;
        const auto user = accounts.resume(requireString(body, "token"), tokenHash);
        signInAs(user.uid, user.email, tokenHash);
        sendText(encodeResult(id, Json{{"user", userJson()}}));
    } else if (op == ops::signOut) {
        // Signing out while signed out still succeeds.
        if (uid_) {
            accounts.signOut(tokenHash_);
            signOutLocally(codes::permissionDenied);
        }
        sendText(encodeResult(id, Json::object()));
    } else if (op == ops::resetPassword) {
        // Always answered with success, whether or not a mail was sent.
        accounts.requestReset(requireString(body, "email"), address_);
        sendText(encodeResult(id, Json::object()));
    } else if (op == ops::signInWithProvider) {
        // Provider sign-in never succeeds here: google, apple and anything else each throw with a
        // code of their own.
        const auto provider = requireString(body, "provider");
        if (provider == "google") {
            throw CloudError(codes::unsupportedPlatform, "Google sign-in is not available on this platform");
        }
        if (provider == "apple") {
            throw CloudError(codes::operationNotAllowed, "Apple sign-in cannot be reached from this service");
        }
        throw CloudError(codes::invalidArgument, "\"provider\" must be \"google\" or \"apple\"");
    }
}

} // namespace tallowick::cloud
