/*
 * Implements the platform's sign-in and cloud-data interface over one service connection and a
 * local cache per account. A write is appended to the cache's pending queue, which the cache's
 * views already include, then sent in order by sendPendingWrites; confirmWrite or refuseWrite
 * folds the answer in or drops the write. Reads ask the service when it is ready, store the answer
 * in the cache and fall back to the cache otherwise. Listeners are fed only from the cache by
 * refreshListeners, queued after each change, while listen requests keep the cache current.
 * generation_ rises with each account switch, so late answers meant for a closed cache are
 * ignored.
 */
#include "cloud_client.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <utility>

#include <QCryptographicHash>
#include <QDir>
#include <QPointer>

#include "common/paths.h"
#include "protocol/error_codes.h"
#include "protocol/limits.h"
#include "service_address.h"
#include "value_conversion.h"

namespace tallowick::plugins::cloudclient {

using platform::AuthError;
using platform::AuthUser;
using platform::CloudSource;
using platform::DocumentSnapshot;
using platform::QuerySnapshot;

namespace {

// Keeps the service's code text and message, so callers see the same codes whether a failure came
// from the service or from local checks.
platform::CloudError toPlatform(const cloud::CloudError& error) {
    return platform::CloudError(QString::fromStdString(error.code()), error.what());
}

// Local failures, such as a lost answer, a read that timed out or an unreadable reply, are
// reported under the same code as an unreachable service.
platform::CloudError unavailableError(const char* message) {
    return platform::CloudError(QString::fromLatin1(cloud::codes::unavailable.data()), message);
}

// Completes on the next turn of the event loop: results never arrive inside the
// call that asked for them.
Deferred<void> nextTurn() {
    Deferred<void> turn;
    turn.resolve();
    return turn;
}

// The alphabet has 62 characters; sizeof counts the trailing NUL, so the highest index is sizeof -
// 2 = 61. The random device is shared by all calls. The length comes from the protocol limits, so
// ids match what the service expects.
std::string generatedId() {
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::random_device device;
    std::uniform_int_distribution<int> pick(0, sizeof(alphabet) - 2);
    std::string id;
    for (std::size_t i = 0; i < cloud::limits::generatedIdLength; ++i) {
        id += alphabet[pick(device)];
    }
    return id;
}

// Any parse problem, or a path of the wrong kind, becomes a platform CloudError with the
// invalid-argument code. Callers therefore only need to catch the platform type.
cloud::DocumentPath parsePath(const QString& text, bool wantDocument) {
    try {
        cloud::DocumentPath path = cloud::DocumentPath::parse(text.toStdString());
        if (path.isDocument() != wantDocument) {
            throw cloud::CloudError(cloud::codes::invalidArgument,
                                    (wantDocument ? "not a document path: " : "not a collection path: ") +
                                        text.toStdString());
        }
        return path;
    } catch (const cloud::CloudError& e) {
        throw toPlatform(e);
    }
}

// Validates the collection path before anything else. The limit is checked after it is copied into
// the spec.
cloud::QuerySpec toSpec(const platform::CloudQuery& query) {
    cloud::QuerySpec spec{parsePath(query.collection, false), std::nullopt, query.limit};
    if (query.orderField) {
        spec.orderBy =
            cloud::OrderBy{*query.orderField, query.direction == platform::CloudQuery::Direction::descending};
    }
    // Examples: a limit of 0 or 10001 is refused, while 1 and 10000 pass. No limit at all means
    // the whole collection.
    if (spec.limit && (*spec.limit < 1 || *spec.limit > cloud::limits::maxQueryLimit)) {
        throw platform::CloudError(QStringLiteral("invalid-argument"),
                                   "a query limit must be from 1 to 10000");
    }
    return spec;
}

// The id is the text after the last '/', so "lists/abc" gives "abc". A path without '/' gives the
// whole path, since npos + 1 wraps to 0. Fields are only filled for a document that exists.
DocumentSnapshot toSnapshot(const std::string& path, const DocumentView& view, bool fromCache) {
    DocumentSnapshot snapshot;
    snapshot.path = QString::fromStdString(path);
    snapshot.id = QString::fromStdString(path.substr(path.rfind('/') + 1));
    snapshot.exists = view.exists;
    if (view.exists) {
        snapshot.fields = fromProtocol(view.data);
    }
    snapshot.metadata = {fromCache, view.pendingWrites};
    return snapshot;
}

// A query view lists only existing documents, so each one is marked as existing.
QuerySnapshot toSnapshot(const QueryView& view, bool fromCache) {
    QuerySnapshot snapshot;
    snapshot.documents.reserve(view.documents.size());
    for (const auto& [path, data] : view.documents) {
        DocumentSnapshot document;
        document.path = QString::fromStdString(path);
        document.id = QString::fromStdString(path.substr(path.rfind('/') + 1));
        document.exists = true;
        document.fields = fromProtocol(data);
        snapshot.documents.push_back(std::move(document));
    }
    snapshot.metadata = {fromCache, view.pendingWrites};
    return snapshot;
}

// Documents read from the service always exist. The version is that of the answer they came in,
// not one carried by the document.
CachedDocument cachedFromJson(const cloud::Json& json, std::int64_t version) {
    const cloud::Document document = cloud::Document::fromJson(json);
    return CachedDocument{document.path.text(), true, document.data, version};
}

} // namespace

// ---------------------------------------------------------------- listeners

struct CloudClient::ListenerState {
    // The client-side key in listeners_ and in the Listener handle; ids are never reused because
    // nextListener_ only grows.
    std::uint64_t id = 0;
    std::string path;                      // document listeners
    std::optional<cloud::QuerySpec> query; // query listeners
    std::function<void(const DocumentSnapshot&)> onDocument;
    std::function<void(const QuerySnapshot&)> onQuery;
    std::function<void(const platform::CloudError&)> onError;
    // The service's number for this listener, set when its listen request is answered. onEvent
    // matches incoming events by it. It is reset whenever the socket or the account changes.
    std::optional<std::int64_t> serverId;
    // Stops a second listen request for the same listener. It is cleared when the request failed
    // for availability or the socket changed, so the next becomeReady or sign-in sends it again.
    bool listenSent = false;
    bool synced = false; // the service has given its state on this socket
    // Whether a snapshot has been passed on at least once. lastDocument and lastDocuments hold
    // what was passed, so identical snapshots are skipped.
    bool delivered = false;
    DocumentView lastDocument;
    std::vector<std::pair<std::string, cloud::Map>> lastDocuments;
    std::vector<std::string> serverResult; // paths of the service's last query result
};

// The QPointer makes a handle that outlives its client harmless: both cancel and the destructor
// then do nothing.
class CloudClient::Listener final : public platform::CloudListener {
  public:
    Listener(CloudClient* client, std::uint64_t id) : client_(client), id_(id) {}
    // Dropping the handle cancels the listener. A second removal after cancel finds nothing and
    // does nothing.
    ~Listener() override {
        if (client_) {
            client_->removeListener(id_, true);
        }
    }
    QCoro::Task<void> cancel() override {
        if (client_) {
            client_->removeListener(id_, true);
        }
        // Completes on the next turn, like the client's other results.
        co_await nextTurn();
    }

  private:
    QPointer<CloudClient> client_;
    std::uint64_t id_;
};

// ---------------------------------------------------------------- set-up

ClientSettings CloudClient::defaultSettings() {
    ClientSettings settings;
    settings.dataDir = dataDir();
    settings.configDir = configDir();
    return settings;
}

// Until an account is used, writes and reads go to an in-memory cache. writeRetry_ times the pause
// after a refusal; when it fires, the queue is sent again.
CloudClient::CloudClient(ClientSettings settings, QObject* parent)
    : platform::AuthService(parent), settings_(std::move(settings)),
      sessions_(settings_.configDir, settings_.useKeyring, settings_.keyringWait, this),
      cache_(LocalCache::inMemory()) {
    writeRetry_.setSingleShot(true);
    connect(&writeRetry_, &QTimer::timeout, this, &CloudClient::sendPendingWrites);
}

CloudClient::~CloudClient() {
    // Nothing confirms them now. A write's task touches nothing of the client once its wait
    // ends, so it ends here, since no turn of the loop may follow; unsettled, a task started
    // and dropped (a profile push) would wait, and keep its frame, for good.
    std::vector<Deferred<void>> ending;
    // The deferreds are copied first, because settleWritesWaiting empties writeWaiters_.
    for (const auto& [sequence, waiter] : writeWaiters_) {
        ending.push_back(waiter.done);
    }
    settleWritesWaiting("the cloud client closed before the cloud service acknowledged the write");
    for (Deferred<void>& done : ending) {
        done.resumeNow();
    }
    // Listener states are shared and may still be held, for example by a refresh in progress, so
    // their callbacks are cleared instead of relying on the map's destruction.
    for (auto& [id, state] : listeners_) {
        state->onDocument = nullptr;
        state->onQuery = nullptr;
        state->onError = nullptr;
    }
}

// Only the first 32 hex digits of the SHA-256 are used (128 bits), giving
// dataDir/cloud/account-<32 hex digits>.sqlite.
QString CloudClient::cachePath(const QString& uid) const {
    // The id comes from the service: it names the file only through its hash.
    const QByteArray hash =
        QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha256).toHex().left(32);
    return QDir(settings_.dataDir)
        .filePath(QStringLiteral("cloud/account-%1.sqlite").arg(QString::fromLatin1(hash)));
}

// A second call does nothing, even with other options. A bad service URL throws before any state
// is set.
QCoro::Task<void> CloudClient::initialize(platform::CloudOptions options) {
    if (initialized_) {
        co_return;
    }
    const ServiceAddress address = serviceAddress(options.serviceUrl);
    if (!address.problem.isEmpty()) {
        throw std::runtime_error(address.problem.toStdString());
    }
    url_ = address.url;
    // The saved account's cache is opened now. A damaged or unopenable cache stops start-up with a
    // runtime_error after printing the reason.
    if (std::optional<SessionStore::Saved> saved = sessions_.load()) {
        try {
            useAccount(saved->user);
        } catch (const CacheError& e) {
            std::fprintf(stderr, "tallowick: %s\n", e.what());
            throw std::runtime_error(e.what());
        }
        // A token kept in the session file is used at once. Otherwise the keyring is read
        // asynchronously, and onOpened waits while tokenLoading_ is set.
        if (saved->token) {
            token_ = saved->token;
        } else {
            tokenLoading_ = true;
            Deferred<std::optional<QString>> token = sessions_.readKeyringToken(saved->user.uid);
            QPointer<CloudClient> self(this);
            const QString uid = saved->user.uid;
            token.then([self, token, uid] {
                // The answer is ignored if the client is gone or another account (or none) is in
                // use by now.
                if (!self || !self->user_ || self->user_->uid != uid) {
                    return;
                }
                self->tokenLoading_ = false;
                if (!token.value()) {
                    std::fprintf(stderr,
                                 "tallowick: the keyring holds no cloud session for the saved sign-in; "
                                 "you are signed out\n");
                    self->endSession("no session");
                    return;
                }
                self->token_ = token.value();
                // onOpened returned early while the token was loading, so it is run again here if
                // the socket opened in the meantime.
                if (self->connection_ && self->connection_->isOpen()) {
                    self->onOpened();
                }
            });
        }
        // The remembered sign-in is told like any other change, after start-up:
        // until then nobody is signed in.
        user_.reset();
        QPointer<CloudClient> self(this);
        QMetaObject::invokeMethod(
            this,
            [self, user = saved->user] {
                // Any sign-in or sign-out before this runs raises generation_ through useAccount,
                // and then the restored user is not announced.
                if (self && !self->user_ && self->generation_ == self->restoredGeneration_) {
                    self->user_ = user;
                    emit self->userChanged();
                }
            },
            Qt::QueuedConnection);
        // Recorded after useAccount, which already raised generation_ for this account.
        restoredGeneration_ = generation_;
    }
    // The connection is made whether or not a session was saved. With holdConnection it is not
    // started until releaseConnection or a wait for the service.
    connection_ = std::make_unique<ServiceConnection>(url_, settings_.reconnect);
    connect(connection_.get(), &ServiceConnection::opened, this, &CloudClient::onOpened);
    connect(connection_.get(), &ServiceConnection::wentOffline, this, &CloudClient::onOffline);
    connect(connection_.get(), &ServiceConnection::eventReceived, this, &CloudClient::onEvent);
    initialized_ = true;
    if (!settings_.holdConnection) {
        connection_->start();
    }
    co_return;
}

// Starts the held connection once; every later call returns at once because holdConnection is
// cleared.
void CloudClient::releaseConnection() {
    if (!settings_.holdConnection) {
        return;
    }
    settings_.holdConnection = false;
    if (connection_) {
        connection_->start();
    }
}

// ---------------------------------------------------------------- accounts

void CloudClient::useAccount(const std::optional<AuthUser>& user) {
    // Opening comes first, so if LocalCache::open throws, the current account, cache and waiters
    // stay untouched.
    std::optional<CacheDamage> damage;
    std::unique_ptr<LocalCache> cache =
        user ? LocalCache::open(cachePath(user->uid), nullptr, &damage) : LocalCache::inMemory();
    if (damage) {
        cacheDamage_ = damage;
        // Queued, so cacheDamaged arrives on a later turn, after the caller that switched accounts
        // has finished.
        QMetaObject::invokeMethod(this, &CloudClient::cacheDamaged, Qt::QueuedConnection);
    }
    // The old cache's waiters end here: queued writes complete, since they stay in that account's
    // file, and acknowledged ones fail.
    settleWritesWaiting("the account changed before the cloud service acknowledged the write");
    // Sequence numbers belong to the closed cache, so the set of writes in flight starts empty.
    sent_.clear();
    // Answers to requests sent for the old cache carry the old generation, and confirmWrite,
    // refuseWrite and acknowledgementMissed ignore them.
    ++generation_;
    cache_ = std::move(cache);
    user_ = user;
    scheduleRefresh();
}

// Forgets the saved session of the current user, if any, and drops the token. It switches to an
// in-memory cache and announces the change; the reason is not used.
void CloudClient::endSession(const char* why) {
    (void)why;
    const QString uid = user_ ? user_->uid : QString();
    if (!uid.isEmpty()) {
        sessions_.clear(uid);
    }
    token_.reset();
    tokenLoading_ = false;
    useAccount(std::nullopt);
    emit userChanged();
}

// Resolves at once with true when ready, or with false when there is no connection or it is
// offline. Otherwise it waits for becomeReady (true), onOffline (false) or the limit's timer
// (false).
Deferred<bool> CloudClient::waitUntilReady(std::chrono::milliseconds limit) {
    // Whoever waits for the service needs the connection now.
    releaseConnection();
    Deferred<bool> ready;
    if (ready_) {
        ready.resolve(true);
    } else if (!connection_ || connection_->state() == ServiceConnection::State::Offline) {
        ready.resolve(false);
    } else {
        readyWaiters_.push_back(ready);
        QTimer::singleShot(limit, this, [ready]() mutable { ready.resolve(false); });
    }
    return ready;
}

// Shared by account creation and sign-in; op names the service operation. The service must be
// ready within readWait, then the answer must hold user.uid, user.email and token.
QCoro::Task<AuthUser> CloudClient::passwordSignIn(std::string_view op, QString email, QString password) {
    const bool ready = co_await waitUntilReady(settings_.readWait);
    if (!ready) {
        throw AuthError(QStringLiteral("network-request-failed"), "the cloud service cannot be reached");
    }
    cloud::Json result;
    cloud::Json arguments = cloud::Json::object();
    arguments["email"] = email.toStdString();
    arguments["password"] = password.toStdString();
    try {
        Deferred<cloud::Json> answer = connection_->request(op, std::move(arguments));
        result = co_await answer;
    } catch (const cloud::CloudError& e) {
        // An unreachable service is reported as network-request-failed, the code the callers
        // expect for network trouble. Other service codes pass through unchanged.
        if (e.code() == cloud::codes::unavailable) {
            throw AuthError(QStringLiteral("network-request-failed"), e.what());
        }
        throw AuthError(QString::fromStdString(e.code()), e.what());
    }
    AuthUser user;
    try {
        user.uid = QString::fromStdString(result.at("user").at("uid").get<std::string>());
        user.email = QString::fromStdString(result.at("user").at("email").get<std::string>());
        const QString token = QString::fromStdString(result.at("token").get<std::string>());
        // A uid that could not be a path segment is refused before the token is kept.
        if (auto problem = cloud::DocumentPath::segmentProblem(user.uid.toStdString())) {
            throw std::runtime_error(*problem);
        }
        token_ = token;
        tokenLoading_ = false;
        // A failed save is only logged: the sign-in holds for this run but is not restored at the
        // next start.
        const bool saved = co_await sessions_.save(user, token);
        if (!saved) {
            std::fprintf(stderr, "tallowick: the cloud sign-in could not be remembered on this device\n");
        }
    } catch (const nlohmann::json::exception&) {
        throw AuthError(QStringLiteral("internal-error"), "the cloud service gave an unreadable answer");
    } catch (const std::runtime_error& e) {
        throw AuthError(QStringLiteral("internal-error"), e.what());
    }
    try {
        useAccount(user);
    } catch (const CacheError& e) {
        throw AuthError(QStringLiteral("internal-error"), e.what());
    }
    emit userChanged();
    // The socket is signed in as the user now: follow the listeners and send
    // what the account's cache still holds.
    for (auto& [id, state] : listeners_) {
        state->serverId.reset();
        state->listenSent = false;
        state->synced = false;
        startServerListener(*state);
    }
    // Writes left in this account's cache from an earlier run go out now.
    sendPendingWrites();
    co_return user;
}

QCoro::Task<AuthUser> CloudClient::createAccount(QString email, QString password) {
    co_return co_await passwordSignIn(cloud::ops::createAccount, std::move(email), std::move(password));
}

QCoro::Task<AuthUser> CloudClient::signInWithPassword(QString email, QString password) {
    co_return co_await passwordSignIn(cloud::ops::signIn, std::move(email), std::move(password));
}

QCoro::Task<void> CloudClient::sendPasswordReset(QString email) {
    const bool ready = co_await waitUntilReady(settings_.readWait);
    if (!ready) {
        throw AuthError(QStringLiteral("network-request-failed"), "the cloud service cannot be reached");
    }
    try {
        cloud::Json arguments = cloud::Json::object();
        arguments["email"] = email.toStdString();
        Deferred<cloud::Json> answer = connection_->request(cloud::ops::resetPassword, std::move(arguments));
        co_await answer;
    } catch (const cloud::CloudError& e) {
        throw AuthError(e.code() == cloud::codes::unavailable ? QStringLiteral("network-request-failed")
                                                              : QString::fromStdString(e.code()),
                        e.what());
    }
}

// The request's errors map as in sign-in. Even a successful answer ends in operation-not-allowed,
// so no user is ever returned.
QCoro::Task<AuthUser> CloudClient::signInWithProvider(platform::IdentityProvider provider,
                                                      QStringList scopes) {
    const bool ready = co_await waitUntilReady(settings_.readWait);
    if (!ready) {
        throw AuthError(QStringLiteral("network-request-failed"), "the cloud service cannot be reached");
    }
    cloud::Json arguments = cloud::Json::object();
    arguments["provider"] = provider == platform::IdentityProvider::google ? "google" : "apple";
    arguments["scopes"] = cloud::Json::array();
    for (const QString& scope : scopes) {
        arguments["scopes"].push_back(scope.toStdString());
    }
    try {
        Deferred<cloud::Json> answer =
            connection_->request(cloud::ops::signInWithProvider, std::move(arguments));
        co_await answer;
    } catch (const cloud::CloudError& e) {
        throw AuthError(e.code() == cloud::codes::unavailable ? QStringLiteral("network-request-failed")
                                                              : QString::fromStdString(e.code()),
                        e.what());
    }
    // The service signs nobody in through a provider here.
    throw AuthError(QStringLiteral("operation-not-allowed"),
                    "sign-in through this provider is not available");
}

QCoro::Task<void> CloudClient::signOut() {
    // With nobody signed in, it only completes on the next turn.
    if (!user_) {
        co_await nextTurn();
        co_return;
    }
    // Give the writes in flight a moment to be confirmed first.
    if (ready_ && !cache_->pendingWrites().empty()) {
        Deferred<void> drained;
        drainWaiters_.push_back(drained);
        QTimer::singleShot(settings_.readWait, this, [drained]() mutable { drained.resolve(); });
        co_await drained;
    }
    // A refused or unreachable sign-out is ignored, as the catch below notes.
    if (ready_) {
        try {
            Deferred<cloud::Json> answer = connection_->request(cloud::ops::signOut);
            co_await answer;
        } catch (const cloud::CloudError&) {
            // Signed out on this device all the same; the service's session ends by its age.
        }
    }
    const auto& pending = cache_->pendingWrites();
    // Only queued writes are counted. Writes that needed an acknowledgement are kept only for this
    // run and are not sent after a restart.
    if (const auto waiting = static_cast<std::size_t>(
            std::count_if(pending.begin(), pending.end(), [](const PendingWrite& w) { return w.kept; }))) {
        std::fprintf(
            stderr,
            "tallowick: %zu change(s) of %s not yet confirmed by the cloud service stay on this device "
            "(%s) and are sent at the account's next sign-in here\n",
            waiting, qPrintable(user_->email), qPrintable(cache_->filePath()));
    }
    endSession("signed out");
    // The service-side listeners belonged to the signed-out session, so they are marked as not
    // requested.
    for (auto& [id, state] : listeners_) {
        state->serverId.reset();
        state->listenSent = false;
        state->synced = false;
    }
    co_await nextTurn();
}

// ---------------------------------------------------------------- connection

void CloudClient::onOpened() {
    // resuming_ stops a second resume request while one is in flight.
    if (ready_ || resuming_) {
        return;
    }
    // With nobody signed in there is no session to resume, so the client is ready at once.
    if (!user_) {
        becomeReady();
        return;
    }
    if (tokenLoading_) {
        return; // onOpened runs again once the keyring answers
    }
    // A signed-in user without a token, for example when the keyring gave nothing, is signed out
    // and then made ready as nobody.
    if (!token_) {
        endSession("no session");
        becomeReady();
        return;
    }
    resuming_ = true;
    Deferred<cloud::Json> resumed =
        connection_->request(cloud::ops::resume, cloud::Json{{"token", token_->toStdString()}});
    QPointer<CloudClient> self(this);
    const QString uid = user_->uid;
    resumed.then([self, resumed, uid] {
        if (!self) {
            return;
        }
        self->resuming_ = false;
        // The answer is dropped if the account changed while it was in flight.
        if (!self->user_ || self->user_->uid != uid) {
            return;
        }
        if (std::exception_ptr error = resumed.error()) {
            try {
                std::rethrow_exception(error);
            } catch (const cloud::CloudError& e) {
                // resuming_ is already cleared, so the next opened socket sends the resume again.
                if (e.code() == cloud::codes::unavailable) {
                    return; // the socket went away; the next one tries again
                }
                std::fprintf(
                    stderr, "tallowick: the cloud service ended the saved session (%s); you are signed out\n",
                    e.code().c_str());
                self->endSession("session refused");
            }
        }
        // Reached after a successful resume and after a refused one; in the refused case the
        // client becomes ready as nobody.
        self->becomeReady();
    });
}

void CloudClient::becomeReady() {
    // A resume answer can arrive after its socket closed; then the client stays not ready until
    // the next one opens.
    if (!connection_->isOpen()) {
        return;
    }
    // Order matters: waiters resume first, then listeners are requested, then the queue is sent,
    // and last the change is announced.
    ready_ = true;
    for (Deferred<bool>& waiter : std::exchange(readyWaiters_, {})) {
        waiter.resolve(true);
    }
    for (auto& [id, state] : listeners_) {
        startServerListener(*state);
    }
    sendPendingWrites();
    emit readyChanged(true);
}

void CloudClient::onOffline() {
    const bool wasReady = ready_;
    // Server listener numbers belong to the closed socket, so events kept for them are dropped.
    earlyEvents_.clear();
    ready_ = false;
    resuming_ = false;
    // Every unconfirmed write counts as not sent, so the next socket sends it again from the
    // queue.
    sent_.clear();
    writeRetry_.stop();
    // The next socket starts with the shortest pause again.
    refusalPause_ = kFirstRefusalPause;
    for (Deferred<bool>& waiter : std::exchange(readyWaiters_, {})) {
        waiter.resolve(false);
    }
    // Queued writes are kept and their tasks complete; those that need the
    // service's acknowledgement wait for the next socket, within their bound.
    for (auto it = writeWaiters_.begin(); it != writeWaiters_.end();) {
        if (it->second.confirmation == Confirmation::queued) {
            it->second.done.resolve();
            it = writeWaiters_.erase(it);
        } else {
            ++it;
        }
    }
    // Offline, so any signOut waiting for the queue to drain goes on.
    settleDrainWaiters();
    for (auto& [id, state] : listeners_) {
        state->serverId.reset();
        state->listenSent = false;
        state->synced = false;
    }
    // Offline changes what refreshListeners does: listeners still waiting for the service now get
    // the cache's state.
    scheduleRefresh();
    if (wasReady) {
        emit readyChanged(false);
    }
}

void CloudClient::onEvent(const cloud::ServerMessage& event) {
    // Events not addressed to a listener, or with a listener value that is not an integer, are
    // ignored.
    if (!event.body.contains("listener") || !event.body["listener"].is_number_integer()) {
        return;
    }
    const std::int64_t serverId = event.body["listener"].get<std::int64_t>();
    for (auto& [id, state] : listeners_) {
        if (state->serverId != serverId) {
            continue;
        }
        if (event.event == cloud::events::snapshot) {
            onServerSnapshot(*state, event);
        } else if (event.event == cloud::events::listenError) {
            // Missing fields give the code "unknown" and a generic message.
            const cloud::Json& error = event.body.value("error", cloud::Json::object());
            platform::CloudError failure(QString::fromStdString(error.value("code", std::string("unknown"))),
                                         error.value("message", std::string("the listener ended")));
            // Copied because removeListener clears the state's callbacks.
            auto onError = state->onError;
            removeListener(id, false);
            if (onError) {
                onError(failure);
            }
        }
        return;
    }
    // The answer to its listen request is handed over on the next turn: keep
    // what came before it.
    earlyEvents_[serverId].push_back(event);
}

// ---------------------------------------------------------------- reads

QCoro::Task<DocumentSnapshot> CloudClient::getDocument(QString pathText, CloudSource source) {
    // Run first, so even a bad path fails through the task on a later turn rather than inside the
    // call.
    co_await nextTurn();
    const std::string path = parsePath(pathText, true).text();
    // The && skips the wait entirely for cache-only reads. A standard read waits at most readWait
    // for the service and then at most readWait for its answer.
    if (source == CloudSource::standard && co_await waitUntilReady(settings_.readWait)) {
        cloud::Json arguments = cloud::Json::object();
        arguments["path"] = path;
        Deferred<cloud::Json> answer = connection_->request(cloud::ops::get, std::move(arguments));
        QTimer::singleShot(settings_.readWait, this, [answer]() mutable {
            answer.reject(
                std::make_exception_ptr(cloud::CloudError(cloud::codes::unavailable, "no answer in time")));
        });
        std::optional<cloud::Json> result;
        try {
            result = co_await answer;
        } catch (const cloud::CloudError& e) {
            // An unreachable service or a timeout falls through to the cache below; any other
            // service error fails the read.
            if (e.code() != cloud::codes::unavailable) {
                throw toPlatform(e);
            }
        }
        if (result) {
            try {
                const std::int64_t version = result->at("version").get<std::int64_t>();
                const cloud::Json& document = result->at("document");
                // A null document is stored as known to be absent at that version, so later cache
                // reads can answer for it.
                CachedDocument seen = document.is_null() ? CachedDocument{path, false, {}, version}
                                                         : cachedFromJson(document, version);
                cache_->store({seen});
            } catch (const std::exception&) {
                throw unavailableError("the cloud service gave an unreadable answer");
            }
            scheduleRefresh();
            // Read back through the cache, so the snapshot also carries the cache's pending-write
            // state for the document.
            co_return toSnapshot(path, documentView(*cache_, path), false);
        }
    }
    // Reached for cache-only reads and when the service could not answer.
    DocumentView view = documentView(*cache_, path);
    if (!view.known) {
        throw unavailableError("the document is not in the cache and the cloud service cannot be reached");
    }
    co_return toSnapshot(path, view, true);
}

// Stores a query answer and infers which cached documents left the result. previous lists the
// paths the query matched before. Example: with limit 3, answer {a, b} and previous {a, b, c}, c
// is stored as absent because the answer is not full. With answer {a, b, d}, which is full, c
// might only have fallen past the limit, so it is forgotten instead.
void CloudClient::storeQueryResult(const cloud::QuerySpec& query, std::int64_t version,
                                   const cloud::Json& documents, const std::vector<std::string>& previous) {
    std::vector<CachedDocument> seen;
    std::set<std::string> inResult;
    for (const cloud::Json& document : documents) {
        seen.push_back(cachedFromJson(document, version));
        inResult.insert(seen.back().path);
    }
    const bool complete = !query.limit;
    std::vector<std::string> unknown;
    const std::string& collection = query.collection.text();
    auto gone = [&](const std::string& path) {
        if (inResult.count(path)) {
            return;
        }
        // Outside a complete answer, or dropped from a limited one that is not
        // full, the document no longer exists; otherwise its state is unknown.
        if (complete || seen.size() < static_cast<std::size_t>(*query.limit)) {
            seen.push_back(CachedDocument{path, false, {}, version});
        } else {
            unknown.push_back(path);
        }
    };
    if (complete) {
        for (const CachedDocument* cached : cache_->collection(collection)) {
            // Documents cached at a newer version than this answer are left alone, since the
            // answer may simply be older.
            if (cached->exists && cached->version <= version) {
                gone(cached->path);
            }
        }
    } else {
        for (const std::string& path : previous) {
            gone(path);
        }
    }
    // The complete flag lets the cache tell later that the whole collection is known at this
    // version.
    cache_->store(seen, collection, complete, version);
    // Forgetting makes those documents unknown rather than wrong, so the next read asks the
    // service.
    cache_->forget(unknown);
}

QCoro::Task<QuerySnapshot> CloudClient::getQuery(platform::CloudQuery query, CloudSource source) {
    co_await nextTurn();
    const cloud::QuerySpec spec = toSpec(query);
    if (source == CloudSource::standard && co_await waitUntilReady(settings_.readWait)) {
        cloud::Json arguments = cloud::Json::object();
        spec.writeTo(arguments);
        Deferred<cloud::Json> answer = connection_->request(cloud::ops::query, std::move(arguments));
        QTimer::singleShot(settings_.readWait, this, [answer]() mutable {
            answer.reject(
                std::make_exception_ptr(cloud::CloudError(cloud::codes::unavailable, "no answer in time")));
        });
        std::optional<cloud::Json> result;
        try {
            result = co_await answer;
        } catch (const cloud::CloudError& e) {
            if (e.code() != cloud::codes::unavailable) {
                throw toPlatform(e);
            }
        }
        if (result) {
            std::vector<std::string> previous;
            try {
                const std::int64_t version = result->at("version").get<std::int64_t>();
                // The previous result is taken from the cache before the answer is stored, because
                // storing changes that view.
                for (const auto& [path, data] : queryView(*cache_, spec).documents) {
                    previous.push_back(path);
                }
                storeQueryResult(spec, version, result->at("documents"), previous);
            } catch (const CacheError&) {
                throw unavailableError("the cloud cache cannot be written");
            } catch (const std::exception&) {
                throw unavailableError("the cloud service gave an unreadable answer");
            }
            scheduleRefresh();
            co_return toSnapshot(queryView(*cache_, spec), false);
        }
    }
    QueryView view = queryView(*cache_, spec);
    if (!view.known) {
        throw unavailableError("the collection is not in the cache and the cloud service cannot be reached");
    }
    co_return toSnapshot(view, true);
}

// ---------------------------------------------------------------- writes

QCoro::Task<void> CloudClient::set(QString path, platform::CloudFields fields) {
    // The queued writes complete once they are in the queue while offline. While ready, they
    // complete on confirmation, on going offline or on an account change.
    return write(WriteKind::Set, std::move(path), std::move(fields), Confirmation::queued);
}

QCoro::Task<void> CloudClient::setMerge(QString path, platform::CloudFields fields) {
    return write(WriteKind::Merge, std::move(path), std::move(fields), Confirmation::queued);
}

QCoro::Task<void> CloudClient::update(QString path, platform::CloudFields fields) {
    return write(WriteKind::Update, std::move(path), std::move(fields), Confirmation::queued);
}

QCoro::Task<void> CloudClient::deleteDocument(QString path) {
    return write(WriteKind::Delete, std::move(path), {}, Confirmation::queued);
}

// The id is set before write's first suspension, so it is known as soon as the write is queued.
QCoro::Task<QString> CloudClient::add(QString collection, platform::CloudFields fields) {
    QString id;
    co_await write(WriteKind::Add, std::move(collection), std::move(fields), Confirmation::queued, true, &id);
    co_return id;
}

// The acknowledged writes complete only on the service's confirmation. They fail on refusal, after
// acknowledgeWait, on an account change or when the client closes.
QCoro::Task<void> CloudClient::setAcknowledged(QString path, platform::CloudFields fields) {
    return write(WriteKind::Set, std::move(path), std::move(fields), Confirmation::acknowledged);
}

QCoro::Task<void> CloudClient::updateAcknowledged(QString path, platform::CloudFields fields) {
    return write(WriteKind::Update, std::move(path), std::move(fields), Confirmation::acknowledged);
}

QCoro::Task<QString> CloudClient::addAcknowledged(QString collection, platform::CloudFields fields) {
    QString id;
    co_await write(WriteKind::Add, std::move(collection), std::move(fields), Confirmation::acknowledged, true,
                   &id);
    co_return id;
}

QCoro::Task<void> CloudClient::write(WriteKind kind, QString pathText, platform::CloudFields fields,
                                     Confirmation confirmation, bool collectionPath,
                                     QString* generatedIdOut) {
    // Everything before the first suspension runs inside the call: the write is
    // in the local view when the call returns.
    std::optional<platform::CloudError> refused;
    std::int64_t sequence = 0;
    try {
        cloud::DocumentPath path = parsePath(pathText, !collectionPath);
        if (collectionPath) {
            // The id is made here, so a retried send reuses it instead of creating a second
            // document.
            path = path.child(generatedId());
            if (generatedIdOut) {
                *generatedIdOut = QString::fromStdString(path.id());
            }
        }
        cloud::Map data = toProtocol(fields);
        if (kind != WriteKind::Delete) {
            // The service's own checks, so that a write it would refuse never
            // enters the queue.
            data = cloud::mapFromJson(cloud::mapToJson(data), true);
            // The size is that of the document's JSON text in bytes.
            if (cloud::mapToJson(data).dump().size() > cloud::limits::maxDocumentBytes) {
                throw cloud::CloudError(cloud::codes::resourceExhausted, "the document is larger than 1 MiB");
            }
        }
        // A write that must be acknowledged is never sent after a restart: the
        // user was not told it was sent.
        sequence = cache_->appendWrite(
            PendingWrite{0, kind, path.text(), std::move(data), confirmation == Confirmation::queued});
    } catch (const platform::CloudError& e) {
        refused = e;
    } catch (const cloud::CloudError& e) {
        refused = toPlatform(e);
    } catch (const CacheError& e) {
        refused = platform::CloudError(QStringLiteral("internal"), e.what());
    }
    // Errors found before queueing are thrown after a turn, like every other result.
    if (refused) {
        co_await nextTurn();
        throw *refused;
    }
    Deferred<void> done;
    // Keyed by the cache's sequence number, which every answer path uses to find it.
    writeWaiters_.emplace(sequence, WriteWaiter{done, confirmation});
    // Listeners see the local write on the next turn, before the service has answered.
    scheduleRefresh();
    if (confirmation == Confirmation::acknowledged) {
        QPointer<CloudClient> self(this);
        const std::uint64_t generation = generation_;
        // The generation check inside acknowledgementMissed ignores this timer if the account
        // changes first.
        QTimer::singleShot(settings_.acknowledgeWait, this, [self, generation, sequence] {
            if (self) {
                self->acknowledgementMissed(generation, sequence);
            }
        });
    }
    if (ready_) {
        sendPendingWrites();
    } else if (confirmation == Confirmation::queued) {
        // Kept durably: it reaches the service when it can be reached.
        done.resolve();
    }
    co_await done;
}

// If the write was already confirmed or refused, its waiter is gone and nothing happens. Otherwise
// the write leaves the queue and sent_, so a late answer finds nothing to confirm.
void CloudClient::acknowledgementMissed(std::uint64_t generation, std::int64_t sequence) {
    if (generation != generation_) {
        return; // settled when its cache was closed
    }
    auto waiter = writeWaiters_.find(sequence);
    if (waiter == writeWaiters_.end()) {
        return;
    }
    Deferred<void> done = waiter->second.done;
    writeWaiters_.erase(waiter);
    sent_.erase(sequence);
    try {
        cache_->dropWrite(sequence);
    } catch (const CacheError& e) {
        std::fprintf(stderr, "tallowick: %s\n", e.what());
    }
    done.reject(
        std::make_exception_ptr(unavailableError("the cloud service did not acknowledge the write in time")));
    settleDrainWaiters();
    sendPendingWrites();
    scheduleRefresh();
}

void CloudClient::settleWritesWaiting(const char* reason) {
    // The map is emptied before any waiter resumes, so code that continues from them sees no stale
    // entries.
    for (auto& [sequence, waiter] : std::exchange(writeWaiters_, {})) {
        if (waiter.confirmation == Confirmation::queued) {
            waiter.done.resolve();
        } else {
            waiter.done.reject(std::make_exception_ptr(unavailableError(reason)));
        }
    }
}

// Example: pending [1:a, 2:b, 3:a, 4:c] with nothing in flight and a window of at least 3 sends 1,
// 2 and 4. Write 3 waits because a is busy until 1 is answered. The window counts writes in
// flight, not writes sent in this call.
void CloudClient::sendPendingWrites() {
    if (!ready_ || writeRetry_.isActive()) {
        return; // after a refusal nothing goes out until the pause ends
    }
    // Writes go out in their order, at most one per document at a time: a
    // write refused for the rate is sent again later, and no later write to
    // its document may land before it. The window keeps a long offline queue
    // within the service's request rate; it shrinks after a refusal and grows
    // back with each confirmation.
    std::set<std::string> busy;
    for (const PendingWrite& write : cache_->pendingWrites()) {
        if (sent_.size() >= sendWindow_) {
            break;
        }
        if (sent_.count(write.sequence)) {
            busy.insert(write.path);
        } else if (busy.insert(write.path).second) {
            sendWrite(write);
        }
    }
}

void CloudClient::sendWrite(const PendingWrite& write) {
    std::string_view op;
    cloud::Json arguments{{"path", write.path}};
    // A merge is a set with merge true. A delete sends only the path.
    switch (write.kind) {
    case WriteKind::Set:
    case WriteKind::Merge:
        op = cloud::ops::set;
        arguments["data"] = cloud::mapToJson(write.data);
        arguments["merge"] = write.kind == WriteKind::Merge;
        break;
    case WriteKind::Update:
        op = cloud::ops::update;
        arguments["data"] = cloud::mapToJson(write.data);
        break;
    case WriteKind::Delete:
        op = cloud::ops::remove;
        break;
    case WriteKind::Add:
        // The id is the client's, so that a write sent again after a lost
        // answer or a restart lands once. Top-level collections (support
        // messages) take adds only: there the service picks the id.
        if (cloud::DocumentPath::parse(write.path).depth() == 2) {
            // With depth 2, the write goes to the service's add operation with the collection
            // path; confirmWrite takes the stored path from the answer.
            op = cloud::ops::add;
            arguments["path"] = collectionOf(write.path);
        } else {
            // Deeper adds are a plain set at the client's id, which makes a repeated send land on
            // the same document.
            op = cloud::ops::set;
            arguments["merge"] = false;
        }
        arguments["data"] = cloud::mapToJson(write.data);
        break;
    }
    // Marked before the request, so a send in between cannot pick the same write again.
    sent_.insert(write.sequence);
    Deferred<cloud::Json> answer = connection_->request(op, std::move(arguments));
    QPointer<CloudClient> self(this);
    const std::uint64_t generation = generation_;
    const std::int64_t sequence = write.sequence;
    // The generation captured here lets confirmWrite and refuseWrite ignore answers meant for an
    // earlier account's cache.
    answer.then([self, answer, generation, sequence] {
        if (!self) {
            return;
        }
        if (std::exception_ptr error = answer.error()) {
            try {
                std::rethrow_exception(error);
            } catch (const cloud::CloudError& e) {
                self->refuseWrite(generation, sequence, e);
            }
        } else {
            self->confirmWrite(generation, sequence, answer.value());
        }
    });
}

// The confirmed state is the cached base of the document with this write applied, server
// timestamps set to the commit time, at the answer's version. The answer's path is used when it
// has one, as for service-side adds.
void CloudClient::confirmWrite(std::uint64_t generation, std::int64_t sequence, const cloud::Json& result) {
    if (generation != generation_) {
        return; // another account's cache is open now; that one sends it again later
    }
    const auto& pending = cache_->pendingWrites();
    auto found = std::find_if(pending.begin(), pending.end(),
                              [&](const PendingWrite& w) { return w.sequence == sequence; });
    // Already dropped, for example by acknowledgementMissed, so the answer changes nothing.
    if (found == pending.end()) {
        return;
    }
    const PendingWrite write = *found;
    std::vector<CachedDocument> confirmed;
    try {
        const std::int64_t version = result.at("version").get<std::int64_t>();
        const cloud::Timestamp commitTime{result.at("commit_time").get<std::int64_t>()};
        std::string path = write.path;
        if (result.contains("path") && result["path"].is_string()) {
            path = result["path"].get<std::string>();
        }
        CachedDocument document{path, false, {}, version};
        if (const CachedDocument* base = cache_->document(path)) {
            document.exists = base->exists;
            document.data = base->data;
        }
        cloud::Map written = write.data;
        cloud::resolveServerTimestamps(written, commitTime);
        applyWrite(document.exists, document.data, write.kind, written);
        confirmed.push_back(std::move(document));
    } catch (const std::exception&) {
        confirmed.clear(); // an answer without its version: the next read brings the state
    }
    try {
        cache_->confirmWrite(sequence, confirmed);
    } catch (const CacheError& e) {
        std::fprintf(stderr, "tallowick: %s\n", e.what());
    }
    sent_.erase(sequence);
    // Each confirmation widens the window by one, up to kSendWindow, and resets the pause.
    sendWindow_ = std::min(sendWindow_ + 1, kSendWindow);
    refusalPause_ = kFirstRefusalPause;
    if (auto waiter = writeWaiters_.find(sequence); waiter != writeWaiters_.end()) {
        waiter->second.done.resolve();
        writeWaiters_.erase(waiter);
    }
    settleDrainWaiters();
    sendPendingWrites();
    scheduleRefresh();
}

// A drain waiter goes on when the queue is empty or the socket is down, since nothing can drain
// offline.
void CloudClient::settleDrainWaiters() {
    if (cache_->pendingWrites().empty() || !ready_) {
        for (Deferred<void>& waiter : std::exchange(drainWaiters_, {})) {
            waiter.resolve();
        }
    }
}

// Unavailable and resourceExhausted mean the write was not applied, so it stays queued. Any other
// code means the service will never take it, so it is dropped.
void CloudClient::refuseWrite(std::uint64_t generation, std::int64_t sequence,
                              const cloud::CloudError& error) {
    if (generation != generation_) {
        return;
    }
    sent_.erase(sequence);
    if (error.code() == cloud::codes::unavailable || error.code() == cloud::codes::resourceExhausted) {
        // Not applied: sent again after a pause (or on the next socket), with
        // fewer writes in flight. The writes already in flight are answered
        // meanwhile; the pause grows while refusals go on.
        if (ready_ && !writeRetry_.isActive()) {
            // Example: a window of 8 becomes 4 and then 2, never below 1. The pause doubles after
            // each refusal up to kLongestRefusalPause; confirmWrite restores both.
            sendWindow_ = std::max<std::size_t>(1, sendWindow_ / 2);
            writeRetry_.start(refusalPause_);
            refusalPause_ = std::min(refusalPause_ * 2, kLongestRefusalPause);
        }
        return;
    }
    const auto& pending = cache_->pendingWrites();
    auto found = std::find_if(pending.begin(), pending.end(),
                              [&](const PendingWrite& w) { return w.sequence == sequence; });
    if (found == pending.end()) {
        return;
    }
    const std::string path = found->path;
    try {
        cache_->dropWrite(sequence);
    } catch (const CacheError& e) {
        std::fprintf(stderr, "tallowick: %s\n", e.what());
    }
    if (auto waiter = writeWaiters_.find(sequence); waiter != writeWaiters_.end()) {
        // The caller of an acknowledged or still-waiting write gets the service's own code.
        waiter->second.done.reject(std::make_exception_ptr(toPlatform(error)));
        writeWaiters_.erase(waiter);
    } else {
        // Its task had completed while the service was away: say what was undone.
        std::fprintf(stderr,
                     "tallowick: the cloud service refused a change to %s made offline (%s); it was undone\n",
                     path.c_str(), error.code().c_str());
    }
    settleDrainWaiters();
    sendPendingWrites();
    scheduleRefresh();
}

// ---------------------------------------------------------------- listeners

std::unique_ptr<platform::CloudListener>
CloudClient::listenDocument(QString path, std::function<void(const DocumentSnapshot&)> onSnapshot,
                            std::function<void(const platform::CloudError&)> onError) {
    // A bad path is reported through onError on a later turn. The returned handle then names a
    // listener that was never registered, so cancelling it does nothing.
    auto state = std::make_shared<ListenerState>();
    state->id = nextListener_++;
    state->onDocument = std::move(onSnapshot);
    state->onError = std::move(onError);
    try {
        state->path = parsePath(path, true).text();
    } catch (const platform::CloudError& e) {
        auto fail = state->onError;
        QMetaObject::invokeMethod(
            this,
            [fail, e] {
                if (fail)
                    fail(e);
            },
            Qt::QueuedConnection);
        return std::make_unique<Listener>(this, state->id);
    }
    // Registered before any request, so refreshListeners can serve it from the cache at once.
    listeners_.emplace(state->id, state);
    startServerListener(*state);
    scheduleRefresh();
    return std::make_unique<Listener>(this, state->id);
}

std::unique_ptr<platform::CloudListener>
CloudClient::listenQuery(platform::CloudQuery query, std::function<void(const QuerySnapshot&)> onSnapshot,
                         std::function<void(const platform::CloudError&)> onError) {
    auto state = std::make_shared<ListenerState>();
    state->id = nextListener_++;
    state->onQuery = std::move(onSnapshot);
    state->onError = std::move(onError);
    try {
        state->query = toSpec(query);
    } catch (const platform::CloudError& e) {
        auto fail = state->onError;
        QMetaObject::invokeMethod(
            this,
            [fail, e] {
                if (fail)
                    fail(e);
            },
            Qt::QueuedConnection);
        return std::make_unique<Listener>(this, state->id);
    }
    listeners_.emplace(state->id, state);
    startServerListener(*state);
    scheduleRefresh();
    return std::make_unique<Listener>(this, state->id);
}

void CloudClient::startServerListener(ListenerState& state) {
    // Not ready: the request is sent later from becomeReady or a sign-in.
    if (!ready_ || state.listenSent) {
        return;
    }
    state.listenSent = true;
    cloud::Json arguments = cloud::Json::object();
    if (state.query) {
        arguments["target"] = "query";
        state.query->writeTo(arguments);
    } else {
        arguments["target"] = "document";
        arguments["path"] = state.path;
    }
    Deferred<cloud::Json> answer = connection_->request(cloud::ops::listen, std::move(arguments));
    QPointer<CloudClient> self(this);
    const std::uint64_t id = state.id;
    answer.then([self, answer, id] {
        if (!self) {
            return;
        }
        auto found = self->listeners_.find(id);
        if (found == self->listeners_.end()) {
            // Cancelled meanwhile: let the service go of it too.
            if (!answer.error() && self->ready_ && answer.value().contains("listener")) {
                self->connection_->request(cloud::ops::unlisten,
                                           cloud::Json{{"listener", answer.value()["listener"]}});
            }
            return;
        }
        ListenerState& state = *found->second;
        if (std::exception_ptr error = answer.error()) {
            try {
                std::rethrow_exception(error);
            } catch (const cloud::CloudError& e) {
                // The request is tried again on the next socket or sign-in; the listener keeps
                // serving from the cache.
                if (e.code() == cloud::codes::unavailable || e.code() == cloud::codes::resourceExhausted) {
                    state.listenSent = false; // the next socket tries again
                    return;
                }
                auto onError = state.onError;
                // Any other refusal ends the listener, and onError is called once.
                self->removeListener(id, false);
                if (onError) {
                    onError(toPlatform(e));
                }
            }
            return;
        }
        try {
            state.serverId = answer.value().at("listener").get<std::int64_t>();
        } catch (const std::exception&) {
            // An answer without a readable listener number leaves the listener unrequested until
            // the next socket.
            state.listenSent = false;
            return;
        }
        // Events that arrived before this answer are replayed now that serverId matches, in their
        // original order.
        auto early = self->earlyEvents_.find(*state.serverId);
        if (early != self->earlyEvents_.end()) {
            std::vector<cloud::ServerMessage> events = std::move(early->second);
            self->earlyEvents_.erase(early);
            for (const cloud::ServerMessage& event : events) {
                self->onEvent(event);
            }
        }
    });
}

// For queries, the service's previous result lets storeQueryResult tell which documents dropped
// out, and is then replaced by this one. For documents, a null document is stored as absent.
void CloudClient::onServerSnapshot(ListenerState& state, const cloud::ServerMessage& event) {
    try {
        const std::int64_t version = event.body.at("version").get<std::int64_t>();
        if (state.query) {
            storeQueryResult(*state.query, version, event.body.at("documents"), state.serverResult);
            state.serverResult.clear();
            for (const cloud::Json& document : event.body.at("documents")) {
                state.serverResult.push_back(document.at("path").get<std::string>());
            }
        } else {
            const cloud::Json& document = event.body.at("document");
            cache_->store({document.is_null() ? CachedDocument{state.path, false, {}, version}
                                              : cachedFromJson(document, version)});
        }
    } catch (const std::exception&) {
        return; // a snapshot this client cannot read changes nothing
    }
    // From now on this listener's snapshots are no longer marked as coming from the cache.
    state.synced = true;
    scheduleRefresh();
}

void CloudClient::removeListener(std::uint64_t id, bool tellService) {
    auto found = listeners_.find(id);
    if (found == listeners_.end()) {
        return;
    }
    // Held locally because refreshListeners may still hold the state; clearing the callbacks stops
    // any further calls.
    std::shared_ptr<ListenerState> state = found->second;
    listeners_.erase(found);
    state->onDocument = nullptr;
    state->onQuery = nullptr;
    state->onError = nullptr;
    // Nothing is sent unless the service knows the listener and the socket is ready.
    if (tellService && state->serverId && ready_) {
        connection_->request(cloud::ops::unlisten, cloud::Json{{"listener", *state->serverId}});
    }
}

// Many changes in one turn lead to a single refreshListeners on the next.
void CloudClient::scheduleRefresh() {
    if (refreshQueued_) {
        return;
    }
    refreshQueued_ = true;
    QMetaObject::invokeMethod(this, &CloudClient::refreshListeners, Qt::QueuedConnection);
}

void CloudClient::refreshListeners() {
    refreshQueued_ = false;
    const bool offline = !connection_ || connection_->state() == ServiceConnection::State::Offline;
    // A copy: callbacks may add or cancel listeners.
    std::vector<std::shared_ptr<ListenerState>> listeners;
    for (auto& [id, state] : listeners_) {
        listeners.push_back(state);
    }
    for (const std::shared_ptr<ListenerState>& state : listeners) {
        // Skipped if an earlier callback in this pass cancelled it.
        if (!listeners_.count(state->id)) {
            continue;
        }
        const bool fromCache = !state->synced;
        if (state->query) {
            QueryView view = queryView(*cache_, *state->query);
            // The first delivery waits for the service unless the cache already knows something or
            // the client is offline.
            if (!state->delivered && !state->synced && !view.known && !offline) {
                continue; // nothing known yet: wait for the service
            }
            // Only the documents are compared, so a change of metadata alone, such as a write
            // being confirmed, is not delivered.
            if (state->delivered && view.documents == state->lastDocuments) {
                continue; // metadata alone changed
            }
            state->delivered = true;
            state->lastDocuments = view.documents;
            if (state->onQuery) {
                state->onQuery(toSnapshot(view, fromCache));
            }
        } else {
            DocumentView view = documentView(*cache_, state->path);
            if (!state->delivered && !state->synced && !view.known && !offline) {
                continue;
            }
            // Same rule for a single document: only a change in existence or data is passed on.
            if (state->delivered && view.exists == state->lastDocument.exists &&
                view.data == state->lastDocument.data) {
                continue;
            }
            state->delivered = true;
            state->lastDocument = view;
            if (state->onDocument) {
                state->onDocument(toSnapshot(state->path, view, fromCache));
            }
        }
    }
}

} // namespace tallowick::plugins::cloudclient
