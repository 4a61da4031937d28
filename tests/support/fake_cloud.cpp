/*
 * Runs an in-memory document store, its clients, and fake app and authentication services for
 * tests. FakeCloudService holds the confirmed documents and applies each write through apply,
 * which stamps server timestamps with a clock that advances per write and then tells the
 * registered clients. Each FakeCloudDocuments keeps a copy of the service's documents plus a
 * first-in, first-out queue of Pending writes. view lays that queue over the copy, and every
 * snapshot, read and query result is built from it. Confirmation and listener delivery run as
 * queued calls on the Qt event loop, one at a time per client, and write tasks suspend on their
 * Pending until it resumes them.
 */
#include "fake_cloud.h"

#include <algorithm>
#include <chrono>
#include <coroutine>
#include <exception>
#include <utility>

#include <QPointer>
#include <QRandomGenerator>
#include <QStringList>

#include <qcoro/qcorotimer.h>

namespace tallowick::test {

using platform::CloudError;
using platform::CloudFields;
using platform::CloudQuery;
using platform::CloudSource;
using platform::CloudTimestamp;
using platform::CloudValue;
using platform::DocumentSnapshot;
using platform::QuerySnapshot;

namespace {

// An odd count of non-empty segments is a collection and an even count is a document: "users" is a
// collection, "users/u1" a document, "users/u1/expenses" a collection. An empty path, or one with
// a leading, trailing or doubled slash, yields an empty segment and fails both checks.
bool validPath(const QString& path, bool collection) {
    const QStringList segments = path.split(QLatin1Char('/'));
    if (std::any_of(segments.begin(), segments.end(), [](const QString& s) { return s.isEmpty(); }))
        return false;
    return (segments.size() % 2 == 1) == collection;
}

// Every public read, write and add checks its path here before touching the queue or the cache, so
// a bad path changes nothing.
void requirePath(const QString& path, bool collection) {
    if (!validPath(path, collection))
        throw CloudError(QStringLiteral("invalid-argument"),
                         "not a " + std::string(collection ? "collection" : "document") +
                             " path: " + path.toStdString());
}

// True only for a direct child. "users/u1" is in "users"; "users/u1/expenses/e1" is not, because
// another slash follows the id; "usersX/a" is not, because the character right after the prefix is
// not a slash.
bool inCollection(const QString& path, const QString& collection) {
    return path.size() > collection.size() + 1 && path.startsWith(collection) &&
           path[collection.size()] == QLatin1Char('/') &&
           path.indexOf(QLatin1Char('/'), collection.size() + 1) < 0;
}

// A path without a slash gives lastIndexOf -1, so the whole path comes back.
QString lastSegment(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// Server timestamps in fields: filled with a moment, or null in the client's view.
CloudValue resolve(const CloudValue& value, const std::optional<CloudTimestamp>& moment) {
    // Recurses into maps and arrays, so a server timestamp nested at any depth is replaced too;
    // every other kind comes back unchanged.
    switch (value.kind()) {
    case CloudValue::Kind::serverTimestamp:
        return moment ? CloudValue(*moment) : CloudValue();
    case CloudValue::Kind::map: {
        platform::CloudMap map;
        for (const auto& [name, item] : value.asMap())
            map.set(name, resolve(item, moment));
        return map;
    }
    case CloudValue::Kind::array: {
        platform::CloudArray items;
        for (const CloudValue& item : value.asArray())
            items.push_back(resolve(item, moment));
        return items;
    }
    default:
        return value;
    }
}

CloudFields resolveFields(const CloudFields& fields, const std::optional<CloudTimestamp>& moment) {
    CloudFields out;
    for (const auto& [name, value] : fields)
        out.set(name, resolve(value, moment));
    return out;
}

int kindRank(const CloudValue& v) {
    switch (v.kind()) {
    case CloudValue::Kind::null:
        return 0;
    case CloudValue::Kind::boolean:
        return 1;
    case CloudValue::Kind::integer:
    case CloudValue::Kind::real:
        return 2;
    case CloudValue::Kind::timestamp:
        return 3;
    case CloudValue::Kind::text:
        return 4;
    case CloudValue::Kind::array:
        return 5;
    default:
        return 6;
    }
}

// -1, 0 or 1; arrays and maps compare by kind only.
int compareValues(const CloudValue& a, const CloudValue& b) {
    // Different kinds are ordered by rank alone, so null sorts before false and any number sorts
    // before any text. Within a kind, false sorts before true and numbers compare as doubles.
    const int ra = kindRank(a), rb = kindRank(b);
    if (ra != rb)
        return ra < rb ? -1 : 1;
    switch (ra) {
    case 1:
        return a.asBool() == b.asBool() ? 0 : (a.asBool() ? 1 : -1);
    case 2: {
        const double x = *a.number(), y = *b.number();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case 3:
        return a.asTimestamp() < b.asTimestamp() ? -1 : (b.asTimestamp() < a.asTimestamp() ? 1 : 0);
    case 4:
        return a.asText().compare(b.asText()) < 0 ? -1 : (a.asText() == b.asText() ? 0 : 1);
    default:
        return 0;
    }
}

// Merges at the top level only: a named field replaces the whole old value, so a nested map is not
// merged inside. A missing base starts from no fields, which lets merge create a document.
CloudFields merged(const std::optional<CloudFields>& base, const CloudFields& fields) {
    CloudFields out = base.value_or(CloudFields());
    for (const auto& [name, value] : fields)
        out.set(name, value);
    return out;
}

} // namespace

// --- the service ---

const CloudFields* FakeCloudService::document(const QString& path) const {
    // The pointer refers into the map and may stop being valid after the next write.
    const auto it = documents_.find(path);
    return it == documents_.end() ? nullptr : &it->second;
}

// A write refused by the refuse hook is dropped silently, and clients are told only when apply
// succeeded.
void FakeCloudService::set(const QString& path, CloudFields fields) {
    QString refusal;
    if (apply(Op::set, path, fields, &refusal))
        changed();
}

// Removing a path that does not exist still counts as a confirmed write and still notifies every
// client.
void FakeCloudService::remove(const QString& path) {
    QString refusal;
    if (apply(Op::remove, path, {}, &refusal))
        changed();
}

// The refusal check comes first, so a refused write neither advances the clock nor counts. update
// needs an existing document and fails with "not-found"; set and merge create one.
bool FakeCloudService::apply(Op op, const QString& path, const CloudFields& fields, QString* refusal) {
    if (refuse && refuse(path)) {
        *refusal = QStringLiteral("permission-denied");
        return false;
    }
    const auto existing = documents_.find(path);
    if (op == Op::update && existing == documents_.end()) {
        *refusal = QStringLiteral("not-found");
        return false;
    }
    // The clock moves before server timestamps are resolved, so each confirmed write gets its own
    // moment. The first write after start stamps 1'772'370'000'001'000. A remove also advances it.
    now.micros += 1000;
    const CloudFields resolved = resolveFields(fields, now);
    switch (op) {
    case Op::set:
        // set replaces the whole document; fields it does not name are gone.
        documents_[path] = resolved;
        break;
    case Op::merge:
    case Op::update:
        documents_[path] =
            merged(existing == documents_.end() ? std::nullopt : std::optional(existing->second), resolved);
        break;
    case Op::remove:
        if (existing != documents_.end())
            documents_.erase(existing);
        break;
    }
    // Every successful op counts, removals of missing documents included.
    ++confirmedWrites;
    return true;
}

void FakeCloudService::changed() {
    // Loops over a copy so that changes to clients_ during a call cannot disturb the loop.
    const std::vector<FakeCloudDocuments*> clients = clients_;
    for (FakeCloudDocuments* client : clients)
        client->serverChanged();
}

// --- the client ---

struct FakeCloudDocuments::Pending {
    // The operation and its arguments, replayed against the service by confirmPending in queue
    // order.
    FakeCloudService::Op op;
    QString path;
    CloudFields fields;
    // Set for the acknowledged write variants: offline they are rolled back and fail instead of
    // staying queued.
    bool acknowledged = false;
    // Guards against finishing twice, and tells the Awaiter whether it needs to suspend at all.
    bool done = false;
    std::exception_ptr error;
    // The write's task, until it is resumed.
    std::coroutine_handle<> waiter;
    QObject context; // the queued resumption dies with the write

    // The first call wins. The error, or null for success, is stored for write to rethrow, and the
    // task is resumed from the next event-loop turn, never inside the caller's stack.
    void finish(std::exception_ptr e = nullptr) {
        if (done)
            return;
        done = true;
        error = std::move(e);
        // From the event loop, as a signal of the real client would arrive.
        QMetaObject::invokeMethod(
            &context, [this] { resume(); }, Qt::QueuedConnection);
    }
    // exchange clears the handle, so the queued resume and the destructor's direct resume cannot
    // both resume the same task. When no task is waiting yet, it does nothing.
    void resume() {
        if (const std::coroutine_handle<> handle = std::exchange(waiter, nullptr))
            handle.resume();
    }

    // Holds no owner: the waiting frame keeps the write alive.
    struct Awaiter {
        // When the write is already done, await_ready lets the task go on without suspending.
        // Otherwise await_suspend stores the handle for resume.
        Pending* pending;
        bool await_ready() const noexcept { return pending->done; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
        void await_resume() const noexcept {}
    };
};

// A single record for both listener kinds. For a query, path holds the collection, so
// failListeners and seen_ can treat both kinds alike.
struct FakeCloudDocuments::Listener {
    bool query = false;
    QString path;
    CloudQuery q;
    std::function<void(const DocumentSnapshot&)> onDocument;
    std::function<void(const QuerySnapshot&)> onQuery;
    std::function<void(const CloudError&)> onError;
    // Cleared when the listener is cancelled, failed, created with a bad path, or its client is
    // destroyed. deliver skips dead entries, and they are purged later.
    bool alive = true;
    // False until the first snapshot. The first one is always delivered, even for a missing
    // document.
    bool delivered = false;
    // The data last delivered: (exists, fields) of a document, (id, fields) of each query result.
    std::vector<std::pair<QString, CloudFields>> last;
    // Compared apart from last because a missing document and an existing one with no fields give
    // the same (id, fields) pair.
    bool lastExists = false;
};

class FakeCloudDocuments::Handle : public platform::CloudListener {
  public:
    // Dropping the handle ends the listener, since the destructor calls stop.
    Handle(FakeCloudDocuments* owner, std::shared_ptr<Listener> listener)
        : owner_(owner), listener_(std::move(listener)) {}
    ~Handle() override { stop(); }
    QCoro::Task<void> cancel() override {
        stop();
        co_return;
    }

  private:
    // Purges every dead listener, not only this one. QPointer becomes null when the client is
    // gone, and then stop only flips the flag on the listener, if it still lives.
    void stop() {
        if (const auto listener = listener_.lock())
            listener->alive = false;
        if (owner_) {
            auto& all = owner_->listeners_;
            all.erase(std::remove_if(all.begin(), all.end(), [](const auto& l) { return !l->alive; }),
                      all.end());
        }
    }
    QPointer<FakeCloudDocuments> owner_;
    std::weak_ptr<Listener> listener_;
};

// Registers a raw pointer with the service, which the destructor removes again. The cache starts
// as a copy of the service's current documents, so a new client sees what is already confirmed.
FakeCloudDocuments::FakeCloudDocuments(std::shared_ptr<FakeCloudService> service)
    : service_(std::move(service)) {
    service_->clients_.push_back(this);
    cache_ = service_->documents_;
}

// Unregistering first stops the service from calling serverChanged on a client that is half
// destroyed.
FakeCloudDocuments::~FakeCloudDocuments() {
    auto& clients = service_->clients_;
    clients.erase(std::remove(clients.begin(), clients.end(), this), clients.end());
    for (const auto& listener : listeners_)
        listener->alive = false;
    // Nothing will confirm what still waits: a write kept in the offline queue is as done as it
    // gets, the others fail. Their tasks resume here, since no event loop may run again for them,
    // and a task dropped unawaited would otherwise keep its frame for good.
    closing_ = true;
    while (!pending_.empty()) {
        const std::shared_ptr<Pending> p = pending_.front();
        pending_.pop_front();
        // An offline write that was not asked for acknowledgement succeeds, because it already
        // counted as durable once queued. Online writes and acknowledged writes fail with
        // "unavailable".
        if (!online_ && !p->acknowledged)
            p->finish();
        else
            p->finish(std::make_exception_ptr(CloudError(
                QStringLiteral("unavailable"), "the client closed before the service confirmed the write")));
    }
    // Moves the list out before resuming, so code run by a resumed task cannot change the vector
    // being walked. A task whose queued resume already ran has no handle left and is skipped.
    for (const std::shared_ptr<Pending>& p : std::exchange(awaited_, {}))
        p->resume();
}

// Offline the cache stays frozen at what it last saw. Online it takes the service's whole document
// map again and schedules a delivery.
void FakeCloudDocuments::serverChanged() {
    if (!online_)
        return;
    cache_ = service_->documents_;
    scheduleDelivery();
}

// Going offline only flips the flag; no delivery is scheduled for it. Going online refreshes the
// cache, confirms queued writes in order and delivers whatever changed.
void FakeCloudDocuments::setOnline(bool online) {
    if (online_ == online)
        return;
    online_ = online;
    if (online) {
        cache_ = service_->documents_;
        scheduleConfirm();
        scheduleDelivery();
    }
}

// At most one confirmation is queued at a time, and nothing is queued while confirmations are held
// or the queue is empty.
void FakeCloudDocuments::scheduleConfirm() {
    if (holdConfirmations || confirmScheduled_ || pending_.empty())
        return;
    confirmScheduled_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            confirmScheduled_ = false;
            // Checked again on that turn, because the test may have gone offline or set
            // holdConfirmations in the meantime. Writes then stay queued until setOnline(true) or
            // confirmPending.
            if (online_ && !holdConfirmations)
                confirmPending();
        },
        Qt::QueuedConnection);
}

// Can be called directly to confirm held writes, but it does nothing while offline. It drains the
// whole queue in order, even past a refused write.
void FakeCloudDocuments::confirmPending() {
    if (!online_)
        return;
    bool any = false;
    while (!pending_.empty()) {
        const std::shared_ptr<Pending> p = pending_.front();
        pending_.pop_front();
        QString refusal;
        // The refusal code becomes the error: "permission-denied" from the refuse hook, or
        // "not-found" for an update whose document was removed on the service in the meantime. A
        // refused write leaves the queue, so it vanishes from the view.
        if (service_->apply(p->op, p->path, p->fields, &refusal)) {
            p->finish();
        } else {
            p->finish(std::make_exception_ptr(CloudError(refusal, "the service refused the write")));
        }
        any = true;
    }
    // One notification for the whole batch. It refreshes every online client's cache, this one
    // included, so the view now holds resolved server timestamps.
    if (any)
        service_->changed();
}

// Folds all changes of one turn into one delivery. Three writes in a row give each listener at
// most one new snapshot.
void FakeCloudDocuments::scheduleDelivery() {
    if (deliveryScheduled_)
        return;
    deliveryScheduled_ = true;
    QMetaObject::invokeMethod(
        this, [this] { deliver(); }, Qt::QueuedConnection);
}

void FakeCloudDocuments::deliver() {
    // Cleared first, so a listener created inside a callback below can queue its own delivery.
    deliveryScheduled_ = false;
    // Loops over a copy because callbacks may add or cancel listeners.
    const std::vector<std::shared_ptr<Listener>> listeners = listeners_;
    for (const auto& listener : listeners) {
        if (!listener->alive)
            continue;
        if (listener->query) {
            const QuerySnapshot snapshot = querySnapshot(listener->q);
            std::vector<std::pair<QString, CloudFields>> data;
            for (const DocumentSnapshot& d : snapshot.documents)
                data.emplace_back(d.id, d.fields);
            // Only the data is compared, not the metadata. A confirmed write with no server
            // timestamp leaves the fields equal, so no snapshot is sent just because pending
            // writes or the cache flag changed.
            if (listener->delivered && data == listener->last)
                continue;
            listener->delivered = true;
            listener->last = std::move(data);
            // A listened collection counts as seen, so later cache-only reads of it, and of its
            // documents, succeed.
            if (!seen_.contains(listener->q.collection))
                seen_.push_back(listener->q.collection);
            listener->onQuery(snapshot);
        } else {
            const DocumentSnapshot snapshot = documentSnapshot(listener->path);
            std::vector<std::pair<QString, CloudFields>> data{{snapshot.id, snapshot.fields}};
            if (listener->delivered && data == listener->last && snapshot.exists == listener->lastExists)
                continue;
            listener->delivered = true;
            listener->last = std::move(data);
            listener->lastExists = snapshot.exists;
            if (!seen_.contains(listener->path))
                seen_.push_back(listener->path);
            listener->onDocument(snapshot);
        }
    }
}

// Starts from the cached document and replays each queued write on this path in queue order, with
// server timestamps null. For example, cache {a:1}, then a queued merge {b:2}, gives {a:1,b:2}; a
// queued remove after that gives nothing.
std::optional<CloudFields> FakeCloudDocuments::view(const QString& path) const {
    std::optional<CloudFields> doc;
    if (const auto it = cache_.find(path); it != cache_.end())
        doc = it->second;
    for (const auto& p : pending_) {
        if (p->path != path)
            continue;
        const CloudFields local = resolveFields(p->fields, std::nullopt);
        switch (p->op) {
        case FakeCloudService::Op::set:
            doc = local;
            break;
        case FakeCloudService::Op::merge:
            doc = merged(doc, local);
            break;
        case FakeCloudService::Op::update:
            // An update with no document is skipped here, just as the service refuses it with
            // "not-found".
            if (doc)
                doc = merged(doc, local);
            break;
        case FakeCloudService::Op::remove:
            doc.reset();
            break;
        }
    }
    return doc;
}

// Matches the exact path only; a write to a child document does not count.
bool FakeCloudDocuments::pendingOn(const QString& path) const {
    return std::any_of(pending_.begin(), pending_.end(), [&](const auto& p) { return p->path == path; });
}

// A document is known when it was itself seen, when its parent collection was read or listened to,
// or when a write on it is queued. A collection is known when it was seen, or when a queued write
// targets a direct child of it.
bool FakeCloudDocuments::known(const QString& path, bool collection) const {
    for (const QString& s : seen_) {
        if (s == path)
            return true;
        // A document of a collection that was read.
        if (!collection && inCollection(path, s))
            return true;
    }
    if (collection)
        return std::any_of(pending_.begin(), pending_.end(),
                           [&](const auto& p) { return inCollection(p->path, path); });
    return pendingOn(path);
}

// The id is the last segment. The fields come from view, so queued local writes are included, and
// the metadata records whether the client is offline and whether a write on this path is queued.
DocumentSnapshot FakeCloudDocuments::documentSnapshot(const QString& path) const {
    DocumentSnapshot snapshot;
    snapshot.path = path;
    snapshot.id = lastSegment(path);
    if (const std::optional<CloudFields> doc = view(path)) {
        snapshot.exists = true;
        snapshot.fields = *doc;
    }
    snapshot.metadata = {!online_, pendingOn(path)};
    return snapshot;
}

// Candidates are the direct children in the cache, plus children that so far exist only as queued
// writes, without duplicates. Each one then goes through documentSnapshot, so the queued writes
// are laid over it.
QuerySnapshot FakeCloudDocuments::querySnapshot(const CloudQuery& query) const {
    std::vector<QString> paths;
    for (const auto& [path, fields] : cache_)
        if (inCollection(path, query.collection))
            paths.push_back(path);
    for (const auto& p : pending_)
        if (inCollection(p->path, query.collection) &&
            std::find(paths.begin(), paths.end(), p->path) == paths.end())
            paths.push_back(p->path);
    std::vector<DocumentSnapshot> docs;
    for (const QString& path : paths) {
        DocumentSnapshot d = documentSnapshot(path);
        // Removed documents are dropped, and so is any document without the order field when one
        // is set.
        if (d.exists && (!query.orderField || d.fields.contains(*query.orderField)))
            docs.push_back(std::move(d));
    }
    // Sorts by the order field in the chosen direction, and breaks ties, or sorts without an order
    // field, by id ascending. Arrays and maps compare as equal here, so they fall back to id.
    std::sort(docs.begin(), docs.end(), [&](const DocumentSnapshot& a, const DocumentSnapshot& b) {
        if (query.orderField) {
            const int c = compareValues(*a.fields.find(*query.orderField), *b.fields.find(*query.orderField));
            if (c != 0)
                return query.direction == CloudQuery::Direction::ascending ? c < 0 : c > 0;
        }
        return a.id < b.id;
    });
    // Cut after sorting. With limit 2 and values a=3, b=1, c=2 descending, the result is a then c.
    if (query.limit && static_cast<int>(docs.size()) > *query.limit)
        docs.resize(static_cast<std::size_t>(*query.limit));
    QuerySnapshot snapshot;
    snapshot.metadata.fromCache = !online_;
    // Only documents kept in the result count, so a queued removal of a dropped document does not
    // set the flag.
    snapshot.metadata.hasPendingWrites = std::any_of(
        docs.begin(), docs.end(), [](const DocumentSnapshot& d) { return d.metadata.hasPendingWrites; });
    snapshot.documents = std::move(docs);
    return snapshot;
}

QCoro::Task<DocumentSnapshot> FakeCloudDocuments::getDocument(QString path, CloudSource source) {
    // Recorded before any check, so failed reads are logged too.
    reads.push_back({path, source, std::nullopt});
    // Yields to the event loop, so the result never arrives inside the call, and any queued
    // confirmation or delivery may run first.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (failReads)
        throw CloudError(*failReads, "read failed");
    requirePath(path, false);
    // Only a standard read while online counts as from the service. A cache read, or any read
    // while offline, needs a known path or fails with "unavailable".
    const bool fromService = source == CloudSource::standard && online_;
    if (!fromService && !known(path, false))
        throw CloudError(QStringLiteral("unavailable"), "the document is not in the cache");
    if (fromService && !seen_.contains(path))
        seen_.push_back(path);
    DocumentSnapshot snapshot = documentSnapshot(path);
    // Even a read from the service answers from the view, queued writes included. Online, the
    // cache follows the service, so only the flag differs.
    snapshot.metadata.fromCache = !fromService;
    co_return snapshot;
}

QCoro::Task<QuerySnapshot> FakeCloudDocuments::getQuery(CloudQuery query, CloudSource source) {
    // The limit is logged with the read, before it is checked.
    reads.push_back({query.collection, source, query.limit});
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (failReads)
        throw CloudError(*failReads, "read failed");
    requirePath(query.collection, true);
    // A limit of 0 or less is refused only after the failReads check and the path check.
    if (query.limit && *query.limit < 1)
        throw CloudError(QStringLiteral("invalid-argument"), "a limit must be at least 1");
    const bool fromService = source == CloudSource::standard && online_;
    if (!fromService && !known(query.collection, true))
        throw CloudError(QStringLiteral("unavailable"), "the collection is not in the cache");
    if (fromService && !seen_.contains(query.collection))
        seen_.push_back(query.collection);
    QuerySnapshot snapshot = querySnapshot(query);
    snapshot.metadata.fromCache = !fromService;
    co_return snapshot;
}

// The checks run in order, failWrites, then closing, then path, then update, and each one throws
// before anything is queued.
QCoro::Task<void> FakeCloudDocuments::write(FakeCloudService::Op op, QString path, CloudFields fields,
                                            bool acknowledged) {
    if (failWrites)
        throw CloudError(*failWrites, "write failed");
    if (closing_)
        throw CloudError(QStringLiteral("unavailable"), "the client is closing");
    requirePath(path, false);
    // An update is checked against the local view, queued writes included, so updating a document
    // created by a queued set succeeds.
    if (op == FakeCloudService::Op::update && !view(path))
        throw CloudError(QStringLiteral("not-found"), "no document to update: " + path.toStdString());
    auto pending = std::make_shared<Pending>();
    pending->op = op;
    pending->path = path;
    pending->fields = std::move(fields);
    pending->acknowledged = acknowledged;
    pending_.push_back(pending);
    // The write appears in the view at once, and listeners see it on the next turn with pending
    // writes set.
    scheduleDelivery();
    if (online_) {
        scheduleConfirm();
    } else if (acknowledged) {
        // Nobody acknowledges it: rolled back, never sent.
        QMetaObject::invokeMethod(
            this,
            [this, pending] {
                // The write is rolled back, then listeners get the view without it, and then the
                // task fails. It never reaches the service.
                pending_.erase(std::remove(pending_.begin(), pending_.end(), pending), pending_.end());
                scheduleDelivery();
                pending->finish(std::make_exception_ptr(
                    CloudError(QStringLiteral("unavailable"), "the service did not acknowledge the write")));
            },
            Qt::QueuedConnection);
    } else {
        // Kept in the queue: that is as durable as this client gets.
        QMetaObject::invokeMethod(
            this, [pending] { pending->finish(); }, Qt::QueuedConnection);
    }
    // Kept so the destructor can resume the task if no event loop runs again. Finished entries
    // whose task already resumed are pruned first, which keeps the list from growing over a long
    // test.
    if (!pending->done) {
        std::erase_if(awaited_, [](const std::shared_ptr<Pending>& p) { return !p->waiter && p->done; });
        awaited_.push_back(pending);
    }
    // The task suspends until finish's queued resume, or until the destructor resumes it directly.
    co_await Pending::Awaiter{pending.get()};
    if (pending->error)
        std::rethrow_exception(pending->error);
}

QCoro::Task<void> FakeCloudDocuments::set(QString path, CloudFields fields) {
    // Logged before the write runs, so writes that fail at once through failWrites or a bad path
    // are still recorded.
    writes.push_back({QStringLiteral("set"), path, fields});
    return write(FakeCloudService::Op::set, std::move(path), std::move(fields));
}

QCoro::Task<void> FakeCloudDocuments::setMerge(QString path, CloudFields fields) {
    writes.push_back({QStringLiteral("merge"), path, fields});
    return write(FakeCloudService::Op::merge, std::move(path), std::move(fields));
}

QCoro::Task<void> FakeCloudDocuments::update(QString path, CloudFields fields) {
    writes.push_back({QStringLiteral("update"), path, fields});
    return write(FakeCloudService::Op::update, std::move(path), std::move(fields));
}

// Logged once, by addTo, under "add" and the collection path, not under the generated document
// path.
QCoro::Task<QString> FakeCloudDocuments::add(QString collection, CloudFields fields) {
    return addTo(std::move(collection), std::move(fields), false);
}

QCoro::Task<void> FakeCloudDocuments::setAcknowledged(QString path, CloudFields fields) {
    writes.push_back({QStringLiteral("set"), path, fields, true});
    return write(FakeCloudService::Op::set, std::move(path), std::move(fields), true);
}

QCoro::Task<void> FakeCloudDocuments::updateAcknowledged(QString path, CloudFields fields) {
    writes.push_back({QStringLiteral("update"), path, fields, true});
    return write(FakeCloudService::Op::update, std::move(path), std::move(fields), true);
}

QCoro::Task<QString> FakeCloudDocuments::addAcknowledged(QString collection, CloudFields fields) {
    return addTo(std::move(collection), std::move(fields), true);
}

// The id is 20 characters drawn at random from 62 letters and digits, and the document is then
// written with set under the collection. If that write fails, the error reaches the caller and the
// id is lost.
QCoro::Task<QString> FakeCloudDocuments::addTo(QString collection, CloudFields fields, bool acknowledged) {
    writes.push_back({QStringLiteral("add"), collection, fields, acknowledged});
    if (failWrites)
        throw CloudError(*failWrites, "write failed");
    requirePath(collection, true);
    static const QString alphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    QString id;
    for (int i = 0; i < 20; ++i)
        id += alphabet[QRandomGenerator::global()->bounded(alphabet.size())];
    co_await write(FakeCloudService::Op::set, collection + QLatin1Char('/') + id, std::move(fields),
                   acknowledged);
    co_return id;
}

// Removing a missing document is accepted and confirmed like any other write.
QCoro::Task<void> FakeCloudDocuments::deleteDocument(QString path) {
    writes.push_back({QStringLiteral("delete"), path, {}});
    return write(FakeCloudService::Op::remove, std::move(path), {});
}

std::unique_ptr<platform::CloudListener>
FakeCloudDocuments::listenDocument(QString path, std::function<void(const DocumentSnapshot&)> onSnapshot,
                                   std::function<void(const CloudError&)> onError) {
    auto listener = std::make_shared<Listener>();
    listener->path = std::move(path);
    listener->onDocument = std::move(onSnapshot);
    listener->onError = std::move(onError);
    listeners_.push_back(listener);
    // A bad path still gets a listener and a handle, but dead, so it never receives a snapshot.
    // The error arrives on the next turn, not inside this call.
    if (!validPath(listener->path, false)) {
        listener->alive = false;
        QMetaObject::invokeMethod(
            this,
            [listener] { listener->onError(CloudError(QStringLiteral("invalid-argument"), "bad path")); },
            Qt::QueuedConnection);
    }
    scheduleDelivery();
    return std::make_unique<Handle>(this, listener);
}

std::unique_ptr<platform::CloudListener>
FakeCloudDocuments::listenQuery(CloudQuery query, std::function<void(const QuerySnapshot&)> onSnapshot,
                                std::function<void(const CloudError&)> onError) {
    auto listener = std::make_shared<Listener>();
    listener->query = true;
    // The collection is stored as the path, so failListeners matches queries by their collection.
    listener->path = query.collection;
    listener->q = std::move(query);
    listener->onQuery = std::move(onSnapshot);
    listener->onError = std::move(onError);
    listeners_.push_back(listener);
    if (!validPath(listener->path, true)) {
        listener->alive = false;
        QMetaObject::invokeMethod(
            this,
            [listener] { listener->onError(CloudError(QStringLiteral("invalid-argument"), "bad path")); },
            Qt::QueuedConnection);
    }
    scheduleDelivery();
    return std::make_unique<Handle>(this, listener);
}

// Matching is by string prefix, so "users/u1" also ends listeners on "users/u10" and
// "users/u1/expenses". Unlike the invalid-path error, onError runs inside this call.
void FakeCloudDocuments::failListeners(const QString& prefix, const QString& code) {
    const std::vector<std::shared_ptr<Listener>> listeners = listeners_;
    for (const auto& listener : listeners) {
        if (!listener->alive || !listener->path.startsWith(prefix))
            continue;
        // Marked dead before the callback, so a callback that checks activeListeners or cancels
        // its handle already sees the listener as ended.
        listener->alive = false;
        listener->onError(CloudError(code, "listener failed"));
    }
    listeners_.erase(
        std::remove_if(listeners_.begin(), listeners_.end(), [](const auto& l) { return !l->alive; }),
        listeners_.end());
}

int FakeCloudDocuments::activeListeners() const {
    // Counts live listeners only; dead entries not yet purged do not count.
    return static_cast<int>(
        std::count_if(listeners_.begin(), listeners_.end(), [](const auto& l) { return l->alive; }));
}

QCoro::Task<void> FakeCloudApp::initialize(platform::CloudOptions options) {
    // The options are recorded before the yield, so a failed start is still logged.
    started.push_back(options);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (failWith)
        throw CloudError(*failWith, "the cloud could not start");
}

// --- authentication ---

void FakeAuthService::checkFailure() const {
    // Called by the sign-in, account and reset operations after their yield; signOut does not call
    // it.
    if (failWith)
        throw platform::AuthError(*failWith, "authentication failed");
}

void FakeAuthService::signIn(const QString& uid, const QString& email) {
    // Emits userChanged on every call, even when the same user signs in again.
    user_ = platform::AuthUser{uid, email};
    emit userChanged();
}

void FakeAuthService::addAccount(const QString& email, const QString& password, const QString& uid) {
    // A second account with the same e-mail replaces the first, password and uid alike.
    accounts_[email] = Account{password, uid};
}

// Each sign-in returns a copy: QCoro moves from an lvalue handed to co_return.
QCoro::Task<platform::AuthUser> FakeAuthService::createAccount(QString email, QString password) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The checks run in order: forced failure, then '@', then empty password, then fewer than 6
    // characters, then e-mail in use. An empty password reports "missing-password", not
    // "weak-password".
    checkFailure();
    if (!email.contains(QLatin1Char('@')))
        throw platform::AuthError(QStringLiteral("invalid-email"), "invalid e-mail");
    if (password.isEmpty())
        throw platform::AuthError(QStringLiteral("missing-password"), "missing password");
    if (password.size() < 6)
        throw platform::AuthError(QStringLiteral("weak-password"), "weak password");
    if (accounts_.contains(email))
        throw platform::AuthError(QStringLiteral("email-already-in-use"), "e-mail in use");
    // The number counts every account, those added with addAccount included: with two accounts
    // already stored, the new uid is "uid-3".
    const QString uid = QStringLiteral("uid-%1").arg(accounts_.size() + 1);
    addAccount(email, password, uid);
    signIn(uid, email);
    co_return platform::AuthUser(*user_);
}

QCoro::Task<platform::AuthUser> FakeAuthService::signInWithPassword(QString email, QString password) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    checkFailure();
    if (!email.contains(QLatin1Char('@')))
        throw platform::AuthError(QStringLiteral("invalid-email"), "invalid e-mail");
    if (password.isEmpty())
        throw platform::AuthError(QStringLiteral("missing-password"), "missing password");
    const auto it = accounts_.find(email);
    // An unknown e-mail is reported before the password is compared, so the two failures have
    // different codes.
    if (it == accounts_.end())
        throw platform::AuthError(QStringLiteral("user-not-found"), "no such account");
    if (it->second.password != password)
        throw platform::AuthError(QStringLiteral("wrong-password"), "wrong password");
    signIn(it->second.uid, email);
    co_return platform::AuthUser(*user_);
}

QCoro::Task<void> FakeAuthService::sendPasswordReset(QString email) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    checkFailure();
    if (!email.contains(QLatin1Char('@')))
        throw platform::AuthError(QStringLiteral("invalid-email"), "invalid e-mail");
    // Records every well-formed address, whether or not an account exists for it.
    resetRequests.push_back(email);
}

QCoro::Task<platform::AuthUser> FakeAuthService::signInWithProvider(platform::IdentityProvider provider,
                                                                    QStringList scopes) {
    // The scopes are recorded before the failure checks, so refused and failed sign-ins are logged
    // too.
    providerScopes.push_back(scopes);
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    checkFailure();
    // Every provider except Apple is refused, and an Apple sign-in always signs in as appleUser.
    if (provider != platform::IdentityProvider::apple)
        throw platform::AuthError(QStringLiteral("unsupported-platform"),
                                  "this provider is not available here");
    signIn(appleUser.uid, appleUser.email);
    co_return platform::AuthUser(*user_);
}

QCoro::Task<void> FakeAuthService::signOut() {
    // Emits userChanged even when no user was signed in.
    user_.reset();
    emit userChanged();
    co_return;
}

} // namespace tallowick::test
