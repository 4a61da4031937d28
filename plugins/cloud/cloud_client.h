#pragma once
// The client of the cloud service: the application's documents, authentication
// and cloud start-up, over one WebSocket to tallowick-cloud.
//
// Offline first: every account has a cache (LocalCache) under the data folder
// with the documents last seen and the writes not yet confirmed. Writes change
// the local view at once and go to the service in their order whenever it can
// be reached, also after a restart. Reads with the default source ask the
// service and fall back to the cache; listeners follow the service while it is
// reachable and the cache otherwise, and report data changes only.
//
// Sign-out keeps the account's cache file and its unconfirmed writes: they are
// sent when the same account signs in again on this device (a line on stderr
// says how many are waiting). Sign-out first waits a while for writes in flight.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include "deferred.h"
#include "local_cache.h"
#include "local_view.h"
#include "platform/auth_service.h"
#include "platform/cloud_app.h"
#include "platform/cloud_documents.h"
#include "protocol/error_codes.h"
#include "service_connection.h"
#include "session_store.h"

namespace tallowick::plugins::cloudclient {

struct ClientSettings {
    QString dataDir;   // the account caches live in <dataDir>/cloud/
    QString configDir; // the remembered sign-in
    bool useKeyring = true;
    // A keyring that neither answers nor fails (a locked one waiting on a
    // prompt) must not keep the program signed out for long.
    std::chrono::milliseconds keyringWait{5000};
    // How long a default-source read waits for the service before the cache answers.
    std::chrono::milliseconds readWait{10000};
    // How long a write that needs the service's acknowledgement waits for it.
    std::chrono::milliseconds acknowledgeWait{5000};
    ReconnectPolicy reconnect;
    // When set, initialize() makes the connection but opens it only at releaseConnection()
    // or when a call first waits for the service: the program opens it once its window has
    // shown, so that neither the socket nor the TLS library it loads weigh on the start.
    bool holdConnection = false;
};

class CloudClient final : public platform::AuthService,
                          public platform::CloudDocuments,
                          public platform::CloudApp {
    Q_OBJECT

  public:
    // The default settings: the program's data and config folders.
    static ClientSettings defaultSettings();

    explicit CloudClient(ClientSettings settings, QObject* parent = nullptr);
    ~CloudClient() override;

    // platform::CloudApp. Checks the address (the options', or TALLOWICK_CLOUD_URL),
    // opens the remembered account's cache and starts connecting in the background.
    QCoro::Task<void> initialize(platform::CloudOptions options) override;
    // Opens the connection that holdConnection kept closed (at once if initialize has run,
    // else when it runs). Does nothing more when called again.
    void releaseConnection();

    // platform::AuthService
    std::optional<platform::AuthUser> currentUser() const override { return user_; }
    QCoro::Task<platform::AuthUser> createAccount(QString email, QString password) override;
    QCoro::Task<platform::AuthUser> signInWithPassword(QString email, QString password) override;
    QCoro::Task<void> sendPasswordReset(QString email) override;
    QCoro::Task<platform::AuthUser> signInWithProvider(platform::IdentityProvider provider,
                                                       QStringList scopes) override;
    QCoro::Task<void> signOut() override;

    // platform::CloudDocuments
    QCoro::Task<platform::DocumentSnapshot> getDocument(QString path, platform::CloudSource source) override;
    QCoro::Task<platform::QuerySnapshot> getQuery(platform::CloudQuery query,
                                                  platform::CloudSource source) override;
    QCoro::Task<void> set(QString path, platform::CloudFields fields) override;
    QCoro::Task<void> setMerge(QString path, platform::CloudFields fields) override;
    QCoro::Task<void> update(QString path, platform::CloudFields fields) override;
    QCoro::Task<QString> add(QString collection, platform::CloudFields fields) override;
    QCoro::Task<void> deleteDocument(QString path) override;
    QCoro::Task<void> setAcknowledged(QString path, platform::CloudFields fields) override;
    QCoro::Task<void> updateAcknowledged(QString path, platform::CloudFields fields) override;
    QCoro::Task<QString> addAcknowledged(QString collection, platform::CloudFields fields) override;
    std::unique_ptr<platform::CloudListener>
    listenDocument(QString path, std::function<void(const platform::DocumentSnapshot&)> onSnapshot,
                   std::function<void(const platform::CloudError&)> onError) override;
    std::unique_ptr<platform::CloudListener>
    listenQuery(platform::CloudQuery query, std::function<void(const platform::QuerySnapshot&)> onSnapshot,
                std::function<void(const platform::CloudError&)> onError) override;

    // For tests and tools.
    bool isReady() const { return ready_; }
    const LocalCache* cache() const { return cache_.get(); }
    std::size_t listenerCount() const { return listeners_.size(); }
    QString cachePath(const QString& uid) const;
    const QUrl& serviceUrl() const { return url_; }
    // What the last damaged account cache held that could not be read back; none while no cache
    // opened since start-up was damaged.
    const std::optional<CacheDamage>& cacheDamage() const { return cacheDamage_; }

  signals:
    // The socket is open and its session settled: requests are served.
    void readyChanged(bool ready);
    // An account's cache was found damaged and rebuilt (see cacheDamage).
    void cacheDamaged();

  private:
    class Listener;
    struct ListenerState;
    friend class Listener;

    // Accounts
    void useAccount(const std::optional<platform::AuthUser>& user);
    void endSession(const char* why);
    QCoro::Task<platform::AuthUser> passwordSignIn(std::string_view op, QString email, QString password);
    Deferred<bool> waitUntilReady(std::chrono::milliseconds limit);

    // Connection
    void onOpened();
    void onOffline();
    void becomeReady();
    void onEvent(const cloud::ServerMessage& event);

    // Writes
    enum class Confirmation { queued, acknowledged };
    QCoro::Task<void> write(WriteKind kind, QString path, platform::CloudFields fields,
                            Confirmation confirmation, bool collectionPath = false,
                            QString* generatedId = nullptr);
    void acknowledgementMissed(std::uint64_t generation, std::int64_t sequence);
    void sendPendingWrites();
    void sendWrite(const PendingWrite& write);
    void confirmWrite(std::uint64_t generation, std::int64_t sequence, const cloud::Json& result);
    void refuseWrite(std::uint64_t generation, std::int64_t sequence, const cloud::CloudError& error);
    // The cache is switched or the client ends: queued writes are kept in it,
    // writes waiting for their acknowledgement fail.
    void settleWritesWaiting(const char* reason);
    void settleDrainWaiters();

    // Listeners
    void startServerListener(ListenerState& state);
    void onServerSnapshot(ListenerState& state, const cloud::ServerMessage& event);
    void scheduleRefresh();
    void refreshListeners();
    void removeListener(std::uint64_t id, bool tellService);

    void storeQueryResult(const cloud::QuerySpec& query, std::int64_t version, const cloud::Json& documents,
                          const std::vector<std::string>& previous);

    ClientSettings settings_;
    QUrl url_;
    bool initialized_ = false;
    std::unique_ptr<ServiceConnection> connection_;
    SessionStore sessions_;

    std::optional<platform::AuthUser> user_;
    std::optional<QString> token_;
    bool tokenLoading_ = false;
    bool resuming_ = false;
    bool ready_ = false;
    std::vector<Deferred<bool>> readyWaiters_;

    std::unique_ptr<LocalCache> cache_;
    std::optional<CacheDamage> cacheDamage_;
    std::uint64_t generation_ = 0;         // changes with every cache switch
    std::uint64_t restoredGeneration_ = 0; // the cache of the remembered sign-in
    std::set<std::int64_t> sent_;          // writes of this cache in flight on this socket
    struct WriteWaiter {
        Deferred<void> done;
        Confirmation confirmation = Confirmation::queued;
    };
    std::map<std::int64_t, WriteWaiter> writeWaiters_;
    std::vector<Deferred<void>> drainWaiters_; // sign-out waiting for the queue to empty
    QTimer writeRetry_;                        // the pause after a write refused for the rate
    static constexpr std::size_t kSendWindow = 32;
    static constexpr std::chrono::milliseconds kFirstRefusalPause{100};
    static constexpr std::chrono::milliseconds kLongestRefusalPause{5000};
    std::size_t sendWindow_ = kSendWindow;
    std::chrono::milliseconds refusalPause_ = kFirstRefusalPause;

    std::map<std::uint64_t, std::shared_ptr<ListenerState>> listeners_;
    std::uint64_t nextListener_ = 1;
    std::map<std::int64_t, std::vector<cloud::ServerMessage>> earlyEvents_; // by the service's listener id
    bool refreshQueued_ = false;
};

} // namespace tallowick::plugins::cloudclient
