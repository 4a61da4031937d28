#pragma once
// Documents of the cloud database, addressed by slash-separated paths: a document path has an even
// number of segments ("users/abc", "users/abc/expenses/x1"), a collection path an odd one
// ("users/abc/expenses"). Ids are what the service accepts; a path it refuses fails with
// "invalid-argument".
//
// The client keeps a local view: the documents last seen from the service with the writes not yet
// confirmed laid over them. A write changes that view at once (cache reads and listeners see it
// before the service confirms it); the confirmation replaces the local value; a write the service
// refuses is rolled back from the view. A server timestamp reads as null until confirmed.
//
// Everything is called on the user-interface thread; tasks complete and listeners are called there,
// from the event loop (never from inside the call that started them).

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include <qcoro/qcorotask.h>

#include "platform/cloud_value.h"

namespace tallowick::platform {

// A failure of the database; code() is its text code:
//   "unavailable"        the service cannot be reached and the cache cannot answer
//   "not-found"          update of a document that does not exist
//   "permission-denied"  the service's rules refuse the operation
//   "unauthenticated"    nobody is signed in where the rules need a user
//   "invalid-argument"   a path, id, query or value the service does not accept
//   "cancelled", "internal" and others as the service reports them
class CloudError : public std::runtime_error {
  public:
    CloudError(QString code, const std::string& message)
        : std::runtime_error(message), code_(std::move(code)) {}
    const QString& code() const { return code_; }

  private:
    QString code_;
};

// Where a one-off read is answered from.
enum class CloudSource {
    // The service; the local view only when the service cannot be reached (at once when the client
    // knows it is offline, otherwise after a bounded wait).
    standard,
    // The local view only; a document or collection never seen fails with "unavailable".
    cache,
};

struct SnapshotMetadata {
    bool fromCache = false;        // not (yet) confirmed current by the service
    bool hasPendingWrites = false; // holds local writes the service has not confirmed
    bool operator==(const SnapshotMetadata&) const = default;
};

struct DocumentSnapshot {
    QString path;
    QString id; // the last segment of the path
    bool exists = false;
    CloudFields fields; // empty when the document does not exist
    SnapshotMetadata metadata;
};

struct QuerySnapshot {
    std::vector<DocumentSnapshot> documents; // each exists
    SnapshotMetadata metadata;
};

// The documents of one collection, optionally ordered by one field and limited.
// Without an order the documents come by ascending id. With an order, documents that lack the field
// are left out; values compare kind first (null, boolean, number, timestamp, text, array, map), then
// by value; equal values by ascending id.
struct CloudQuery {
    enum class Direction { ascending, descending };

    QString collection;
    std::optional<std::string> orderField;
    Direction direction = Direction::ascending;
    std::optional<int> limit; // at least 1

    static CloudQuery of(QString collection) { return CloudQuery{std::move(collection), {}, {}, {}}; }
    CloudQuery orderBy(std::string field, Direction dir = Direction::ascending) const {
        CloudQuery q = *this;
        q.orderField = std::move(field);
        q.direction = dir;
        return q;
    }
    CloudQuery limitTo(int n) const {
        CloudQuery q = *this;
        q.limit = n;
        return q;
    }
};

// A running snapshot listener. Destroying it or cancelling it stops it: no callback runs after that.
class CloudListener {
  public:
    virtual ~CloudListener() = default;
    // The task completes when the client has let go of the listener.
    [[nodiscard]] virtual QCoro::Task<void> cancel() = 0;
};

class CloudDocuments {
  public:
    virtual ~CloudDocuments() = default;

    // One-off reads. A missing document is a snapshot with exists false.
    [[nodiscard]] virtual QCoro::Task<DocumentSnapshot> getDocument(QString path, CloudSource source) = 0;
    [[nodiscard]] virtual QCoro::Task<QuerySnapshot> getQuery(CloudQuery query, CloudSource source) = 0;

    // Writes. Each is in the local view when the call returns. Its task completes when the service
    // has confirmed the write, or, while the client cannot reach the service, once the write is kept
    // durably in the client's queue (it then reaches the service, in order, when the service is
    // back, also after a restart). A refusal that arrives before the task completes fails the task
    // with the service's code; either way the refused write is rolled back from the local view.
    //
    // The whole document becomes fields (created when missing, fields not named are removed).
    [[nodiscard]] virtual QCoro::Task<void> set(QString path, CloudFields fields) = 0;
    // Fields not named stay as they are; a missing document is created with just these fields;
    // a null field is stored as null.
    [[nodiscard]] virtual QCoro::Task<void> setMerge(QString path, CloudFields fields) = 0;
    // As setMerge, but fails with "not-found" when the document does not exist.
    [[nodiscard]] virtual QCoro::Task<void> update(QString path, CloudFields fields) = 0;
    // A new document in the collection under an id the client generates (20 letters and digits);
    // the task gives that id.
    [[nodiscard]] virtual QCoro::Task<QString> add(QString collection, CloudFields fields) = 0;
    // Deleting a missing document is not an error.
    [[nodiscard]] virtual QCoro::Task<void> deleteDocument(QString path) = 0;

    // Writes that count only once the service has them. As set, update and add, in the local view
    // at once and sent in order with the others, but the task completes only when the service has
    // confirmed the write. When it has not within the client's bound (the service cannot be
    // reached, or does not answer in time) the task fails with "unavailable"; that, or a refusal,
    // rolls the write back from the local view, and it is never sent later. A write whose answer
    // was lost on the way may still have reached the service.
    [[nodiscard]] virtual QCoro::Task<void> setAcknowledged(QString path, CloudFields fields) = 0;
    [[nodiscard]] virtual QCoro::Task<void> updateAcknowledged(QString path, CloudFields fields) = 0;
    [[nodiscard]] virtual QCoro::Task<QString> addAcknowledged(QString collection, CloudFields fields) = 0;

    // Snapshot streams. The first snapshot comes as soon as the client can answer (from the local
    // view when the service cannot be reached: fromCache true). After it, a snapshot comes only when
    // the data changes (exists, fields, or for a query the documents and their order); a change of
    // the metadata alone (a write confirmed unchanged, going offline or online) is not reported.
    // onError ends the listener: nothing follows it.
    [[nodiscard]] virtual std::unique_ptr<CloudListener>
    listenDocument(QString path, std::function<void(const DocumentSnapshot&)> onSnapshot,
                   std::function<void(const CloudError&)> onError) = 0;
    [[nodiscard]] virtual std::unique_ptr<CloudListener>
    listenQuery(CloudQuery query, std::function<void(const QuerySnapshot&)> onSnapshot,
                std::function<void(const CloudError&)> onError) = 0;
};

} // namespace tallowick::platform
