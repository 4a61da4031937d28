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
    ReconnectPolicy reconnect;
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

    // platform::AuthService
    std::optional<platform::AuthUser> currentUser() const override { return m_user; }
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
    std::unique_ptr<platform::CloudListener>
    listenDocument(QString path, std::function<void(const platform::DocumentSnapshot&)> onSnapshot,
                   std::function<void(const platform::CloudError&)> onError) override;
    std::unique_ptr<platform::CloudListener>
    listenQuery(platform::CloudQuery query, std::function<void(const platform::QuerySnapshot&)> onSnapshot,
                std::function<void(const platform::CloudError&)> onError) override;

    // For tests and tools.
    bool isReady() const { return m_ready; }
    const LocalCache* cache() const { return m_cache.get(); }
    std::size_t listenerCount() const { return m_listeners.size(); }
    QString cachePath(const QString& uid) const;
    const QUrl& serviceUrl() const { return m_url; }

  signals:
    // The socket is open and its session settled: requests are served.
    void readyChanged(bool ready);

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
    QCoro::Task<void> write(WriteKind kind, QString path, platform::CloudFields fields,
                            bool collectionPath = false, QString* generatedId = nullptr);
    void sendPendingWrites();
    void sendWrite(const PendingWrite& write);
    void confirmWrite(std::uint64_t generation, std::int64_t sequence, const cloud::Json& result);
    void refuseWrite(std::uint64_t generation, std::int64_t sequence, const cloud::CloudError& error);
    void settleWritesWaiting();
    void settleDrainWaiters();

    // Listeners
    void startServerListener(ListenerState& state);
    void onServerSnapshot(ListenerState& state, const cloud::ServerMessage& event);
    void scheduleRefresh();
    void refreshListeners();
    void removeListener(std::uint64_t id, bool tellService);

    void storeQueryResult(const cloud::QuerySpec& query, std::int64_t version, const cloud::Json& documents,
                          const std::vector<std::string>& previous);

    ClientSettings m_settings;
    QUrl m_url;
    bool m_initialized = false;
    std::unique_ptr<ServiceConnection> m_connection;
    SessionStore m_sessions;

    std::optional<platform::AuthUser> m_user;
    std::optional<QString> m_token;
    bool m_tokenLoading = false;
    bool m_resuming = false;
    bool m_ready = false;
    std::vector<Deferred<bool>> m_readyWaiters;

    std::unique_ptr<LocalCache> m_cache;
    std::uint64_t m_generation = 0;         // changes with every cache switch
    std::uint64_t m_restoredGeneration = 0; // the cache of the remembered sign-in
    std::set<std::int64_t> m_sent;          // writes of this cache in flight on this socket
    std::map<std::int64_t, Deferred<void>> m_writeWaiters;
    std::vector<Deferred<void>> m_drainWaiters; // sign-out waiting for the queue to empty
    QTimer m_writeRetry;                        // the pause after a write refused for the rate
    static constexpr std::size_t kSendWindow = 32;
    static constexpr std::chrono::milliseconds kFirstRefusalPause{100};
    static constexpr std::chrono::milliseconds kLongestRefusalPause{5000};
    std::size_t m_sendWindow = kSendWindow;
    std::chrono::milliseconds m_refusalPause = kFirstRefusalPause;

    std::map<std::uint64_t, std::shared_ptr<ListenerState>> m_listeners;
    std::uint64_t m_nextListener = 1;
    std::map<std::int64_t, std::vector<cloud::ServerMessage>> m_earlyEvents; // by the service's listener id
    bool m_refreshQueued = false;
};

} // namespace tallowick::plugins::cloudclient
