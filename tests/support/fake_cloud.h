#pragma once
// In-memory cloud for tests: a service that holds the confirmed documents, clients of it (one per
// "device") that behave as the real client does, and an authentication service.
//
// FakeCloudDocuments keeps a local view: the documents last seen from the service with its pending
// writes laid over them. A write is in the view at once; listeners then see it with pending writes
// set. Online, pending writes are confirmed by the service on a later turn of the event loop (or when
// the test calls confirmPending, with holdConfirmations set); server timestamps are null until then.
// Offline (setOnline(false)) the view stops following the service, reads answer from the view with
// fromCache set, writes stay pending and their tasks complete once queued; going online confirms
// them in order. Snapshots are delivered from the event loop and only when the data changed.
//
//   auto service = std::make_shared<FakeCloudService>();
//   FakeCloudDocuments phone(service), laptop(service);
//   (void)phone.setMerge("users/u1", {{"currency", "EUR"}});
//   service->set("users/u1/expenses/e1", {...});   // another party's write, seen by both

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QStringList>

#include "platform/auth_service.h"
#include "platform/cloud_app.h"
#include "platform/cloud_documents.h"

namespace tallowick::test {

class FakeCloudDocuments;

class FakeCloudService {
  public:
    FakeCloudService() = default;
    FakeCloudService(const FakeCloudService&) = delete;
    FakeCloudService& operator=(const FakeCloudService&) = delete;

    // Confirmed documents, by path.
    const std::map<QString, platform::CloudFields>& documents() const { return documents_; }
    const platform::CloudFields* document(const QString& path) const;

    // Writes of another party, applied at once and pushed to every online client.
    void set(const QString& path, platform::CloudFields fields);
    void remove(const QString& path);

    // Writes whose path this answers true for are refused with "permission-denied".
    std::function<bool(const QString& path)> refuse;
    // The moment a server timestamp receives; moves on by one millisecond per confirmed write.
    platform::CloudTimestamp now{1'772'370'000'000'000};

    // Writes confirmed, in order (client writes and the party writes above).
    int confirmedWrites = 0;

  private:
    friend class FakeCloudDocuments;
    enum class Op { set, merge, update, remove };
    // Applies one write; false when refused (nothing changes).
    bool apply(Op op, const QString& path, const platform::CloudFields& fields, QString* refusal);
    void changed();

    std::map<QString, platform::CloudFields> documents_;
    std::vector<FakeCloudDocuments*> clients_;
};

class FakeCloudDocuments : public QObject, public platform::CloudDocuments {
    Q_OBJECT

  public:
    explicit FakeCloudDocuments(
        std::shared_ptr<FakeCloudService> service = std::make_shared<FakeCloudService>());
    ~FakeCloudDocuments() override;

    QCoro::Task<platform::DocumentSnapshot> getDocument(QString path, platform::CloudSource source) override;
    QCoro::Task<platform::QuerySnapshot> getQuery(platform::CloudQuery query,
                                                  platform::CloudSource source) override;
    QCoro::Task<void> set(QString path, platform::CloudFields fields) override;
    QCoro::Task<void> setMerge(QString path, platform::CloudFields fields) override;
    QCoro::Task<void> update(QString path, platform::CloudFields fields) override;
    QCoro::Task<QString> add(QString collection, platform::CloudFields fields) override;
    QCoro::Task<void> deleteDocument(QString path) override;
    // Offline these fail with "unavailable" on the next turn (at once past any bound) and leave nothing.
    QCoro::Task<void> setAcknowledged(QString path, platform::CloudFields fields) override;
    QCoro::Task<void> updateAcknowledged(QString path, platform::CloudFields fields) override;
    QCoro::Task<QString> addAcknowledged(QString collection, platform::CloudFields fields) override;
    std::unique_ptr<platform::CloudListener>
    listenDocument(QString path, std::function<void(const platform::DocumentSnapshot&)> onSnapshot,
                   std::function<void(const platform::CloudError&)> onError) override;
    std::unique_ptr<platform::CloudListener>
    listenQuery(platform::CloudQuery query, std::function<void(const platform::QuerySnapshot&)> onSnapshot,
                std::function<void(const platform::CloudError&)> onError) override;

    FakeCloudService& service() { return *service_; }

    // Offline: the view keeps what it last saw; online again: pending writes are confirmed in order
    // and the view catches up with the service.
    void setOnline(bool online);
    bool online() const { return online_; }
    // With holdConfirmations, pending writes wait for confirmPending.
    bool holdConfirmations = false;
    void confirmPending();
    int pendingWrites() const { return static_cast<int>(pending_.size()); }

    // Every read and every write fails at once with this code (nothing changes).
    std::optional<QString> failReads;
    std::optional<QString> failWrites;
    // Ends every listener whose path (a query's collection) starts with prefix, with this code.
    void failListeners(const QString& prefix, const QString& code);
    int activeListeners() const;

    // What was asked, in order.
    struct Write {
        QString op; // "set", "merge", "update", "add", "delete"
        QString path;
        platform::CloudFields fields;
        bool acknowledged = false; // asked to wait for the service's acknowledgement
    };
    std::vector<Write> writes;
    struct Read {
        QString path; // a document's, or a query's collection
        platform::CloudSource source;
        std::optional<int> limit;
    };
    std::vector<Read> reads;

  private:
    friend class FakeCloudService;
    struct Pending;
    struct Listener;
    class Handle;

    QCoro::Task<void> write(FakeCloudService::Op op, QString path, platform::CloudFields fields,
                            bool acknowledged = false);
    QCoro::Task<QString> addTo(QString collection, platform::CloudFields fields, bool acknowledged);
    std::optional<platform::CloudFields> view(const QString& path) const;
    bool pendingOn(const QString& path) const;
    bool known(const QString& path, bool collection) const;
    platform::DocumentSnapshot documentSnapshot(const QString& path) const;
    platform::QuerySnapshot querySnapshot(const platform::CloudQuery& query) const;
    void scheduleConfirm();
    void scheduleDelivery();
    void deliver();
    void serverChanged();

    std::shared_ptr<FakeCloudService> service_;
    bool online_ = true;
    // The service's documents as last seen; paths read, listened or written (documents and
    // collections) count as seen.
    std::map<QString, platform::CloudFields> cache_;
    QStringList seen_;
    std::deque<std::shared_ptr<Pending>> pending_;
    std::vector<std::shared_ptr<Listener>> listeners_;
    bool confirmScheduled_ = false;
    bool deliveryScheduled_ = false;
    // Writes whose task may still wait; the destructor resumes them.
    std::vector<std::shared_ptr<Pending>> awaited_;
    bool closing_ = false;
};

// Records the options it was started with; fails when told to.
class FakeCloudApp : public platform::CloudApp {
  public:
    QCoro::Task<void> initialize(platform::CloudOptions options) override;

    std::optional<QString> failWith;
    std::vector<platform::CloudOptions> started;
};

// Accounts by e-mail; a sign-in state the test can also set directly.
class FakeAuthService : public platform::AuthService {
  public:
    std::optional<platform::AuthUser> currentUser() const override { return user_; }

    QCoro::Task<platform::AuthUser> createAccount(QString email, QString password) override;
    QCoro::Task<platform::AuthUser> signInWithPassword(QString email, QString password) override;
    QCoro::Task<void> sendPasswordReset(QString email) override;
    QCoro::Task<platform::AuthUser> signInWithProvider(platform::IdentityProvider provider,
                                                       QStringList scopes) override;
    // Signs out before it returns (the task is already complete).
    QCoro::Task<void> signOut() override;

    // Sets the signed-in user at once and reports it.
    void signIn(const QString& uid, const QString& email = {});
    void addAccount(const QString& email, const QString& password, const QString& uid);

    // Every operation fails with this code.
    std::optional<QString> failWith;
    // The account an Apple sign-in gives; Google is refused with "unsupported-platform".
    platform::AuthUser appleUser{QStringLiteral("apple-user"), QStringLiteral("apple@example.com")};
    std::vector<QStringList> providerScopes;
    std::vector<QString> resetRequests;

  private:
    struct Account {
        QString password;
        QString uid;
    };
    void checkFailure() const;
    std::map<QString, Account> accounts_;
    std::optional<platform::AuthUser> user_;
};

} // namespace tallowick::test
