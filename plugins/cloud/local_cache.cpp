/*
 * Keeps an account's documents, the collections it has seen and its unconfirmed writes in
 * in-memory maps, mirrored in an SQLite file, and recovers from a damaged file. open() makes the
 * folder, opens and checks the file, builds the schema and loads every table into the maps. If
 * that fails, it moves the file and its -wal and -shm files aside, reads back whatever pending
 * rows a copy still yields, and tries once more with a fresh file that receives those writes.
 * Changes to the file run inside a transaction, and the maps change only after the commit. A cache
 * from inMemory() has no database, so only its maps hold state.
 */
#include "local_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "common/private_files.h"
#include "protocol/document_path.h"
#include "protocol/error_codes.h"

namespace tallowick::plugins::cloudclient {

namespace {

// The value kept under 'schema' in meta; createSchema refuses a file that carries any other value.
constexpr int kSchemaVersion = 1;

const char* kindName(WriteKind kind) {
    switch (kind) {
    case WriteKind::Set:
        return "set";
    case WriteKind::Merge:
        return "merge";
    case WriteKind::Update:
        return "update";
    case WriteKind::Add:
        return "add";
    case WriteKind::Delete:
        return "delete";
    }
    // Reached only for a value outside the enumerators, which is then stored as a set.
    return "set";
}

// Reverses kindName by trying each kind in turn; a name that matches none throws CacheError.
WriteKind kindFromName(const std::string& name) {
    for (WriteKind kind :
         {WriteKind::Set, WriteKind::Merge, WriteKind::Update, WriteKind::Add, WriteKind::Delete}) {
        if (name == kindName(kind)) {
            return kind;
        }
    }
    throw CacheError("unknown kind of pending write");
}

// One prepared statement, finalised on every path out. Without a database (a cache
// in memory only) it does nothing and gives no rows.
class Statement {
  public:
    // With a null db nothing is prepared, so stmt_ stays null and every later call does nothing; a
    // failed prepare throws with SQLite's message.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (db && sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            throw CacheError(std::string("cache statement: ") + sqlite3_errmsg(db));
        }
    }
    // sqlite3_finalize accepts a null statement, so the in-memory case needs no check here.
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // SQLITE_TRANSIENT makes SQLite copy the bytes, so a temporary string passed in may be gone
    // before step runs.
    void bind(int index, const std::string& text) {
        if (stmt_)
            sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, std::int64_t number) {
        if (stmt_)
            sqlite3_bind_int64(stmt_, index, number);
    }
    // True while rows come.
    bool step() {
        if (!stmt_)
            return false;
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        // Any other result code, such as busy after the timeout or a corrupt page, throws; the
        // read-back of a damaged file relies on this throw to find bad pages.
        if (rc != SQLITE_DONE) {
            throw CacheError(std::string("cache: ") + sqlite3_errmsg(db_));
        }
        return false;
    }
    // Copies by byte count, so embedded NUL bytes survive; a NULL column gives an empty string.
    // Like number, call it only after step returned true.
    std::string text(int column) const {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column)))
                     : std::string();
    }
    std::int64_t number(int column) const { return sqlite3_column_int64(stmt_, column); }

  private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

// All or nothing: rolled back unless committed.
class Transaction {
  public:
    // BEGIN IMMEDIATE takes the write lock at once, so a competing writer is met here, under the
    // busy timeout, and not halfway through the work.
    explicit Transaction(sqlite3* db) : db_(db) { run("BEGIN IMMEDIATE"); }
    // Any exit before commit(), including an exception thrown by a statement, undoes everything
    // since BEGIN.
    ~Transaction() {
        if (db_ && !done_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    void commit() {
        run("COMMIT");
        done_ = true;
    }

  private:
    // Does nothing without a database, so in-memory caches can use transactions freely.
    void run(const char* sql) {
        char* error = nullptr;
        if (db_ && sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown";
            sqlite3_free(error);
            throw CacheError("cache transaction: " + message);
        }
    }
    sqlite3* db_;
    bool done_ = false;
};

// Returns null on any failure, and open() reports that as a file SQLite cannot open. O_NOFOLLOW
// refuses a symbolic link at the path, both here and in SQLite's own open.
sqlite3* openFile(const QByteArray& name) {
    // The file is made 0600 before SQLite sees it; its journal files take the same mode.
    const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return nullptr;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, and that handle must still be
        // closed.
        sqlite3_close(db);
        return nullptr;
    }
    // A locked database is retried for up to 5000 ms before a statement fails as busy.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Expects the columns sequence, kind, path and data, as both pending SELECTs list them. The parsed
// path is discarded: parse only validates it, and a malformed path throws. Any throw here makes
// the row unusable as a write.
PendingWrite writeFromRow(const Statement& row) {
    PendingWrite write;
    write.sequence = row.number(0);
    write.kind = kindFromName(row.text(1));
    write.path = row.text(2);
    cloud::DocumentPath::parse(write.path);
    write.data = cloud::mapFromJson(cloud::Json::parse(row.text(3)), true);
    return write;
}

// What the pending table of a damaged file still gives.
struct ReadBack {
    // The rows that made a write, in sequence order.
    std::vector<PendingWrite> writes;
    std::optional<std::int64_t> held; // how many the file says it held
    bool complete = false;            // every page of the table was read
    std::size_t unreadable = 0;       // rows that make no write
};

// The first column of the first row, or none when the statement fails or returns no row. Any query
// against a damaged file may fail.
std::optional<std::int64_t> tryNumber(sqlite3* db, const char* sql) {
    try {
        Statement query(db, sql);
        if (query.step()) {
            return query.number(0);
        }
    } catch (const CacheError&) {
    }
    return std::nullopt;
}

// The first sequence at or after which the table can be read again past a
// damaged page met at `from`; none when nothing readable follows. A seek into a
// damaged page fails and one past it succeeds: widen the step until a seek
// succeeds, then narrow down to the first one that does.
std::optional<std::int64_t> resumePast(sqlite3* db, std::int64_t from, std::int64_t last) {
    std::optional<std::int64_t> found;
    auto seek = [&](std::int64_t at) {
        try {
            Statement next(
                db, "SELECT sequence FROM pending_writes WHERE sequence >= ? ORDER BY sequence LIMIT 1");
            next.bind(1, at);
            found = next.step() ? std::optional<std::int64_t>(next.number(0)) : std::nullopt;
            return true;
        } catch (const CacheError&) {
            return false;
        }
    };
    std::int64_t bad = from;
    std::int64_t good = from;
    // Example: from is 10, and seeks at 10 to 14 fail while 15 and later succeed. The widening
    // probes 11 (fails), 13 (fails) and 17 (succeeds), leaving bad 13 and good 17. The narrowing
    // probes 15 (succeeds, good 15) and 14 (fails, bad 14). It stops at 15 and returns the first
    // sequence at or after 15.
    for (std::int64_t step = 1;; step *= 2) {
        // Written as a subtraction so that bad + step is never formed past last; when the next
        // probe would pass the highest sequence ever given, nothing readable follows.
        if (bad > last - step) {
            return std::nullopt;
        }
        good = bad + step;
        if (seek(good)) {
            break;
        }
        bad = good;
    }
    // Holds the answer of the successful wide probe; it is replaced only by a probe closer to bad.
    // It is none when no row lies past that point, and then the caller stops reading.
    std::optional<std::int64_t> result = found;
    while (good - bad > 1) {
        const std::int64_t middle = bad + (good - bad) / 2;
        if (seek(middle)) {
            good = middle;
            result = found;
        } else {
            bad = middle;
        }
    }
    return result;
}

// Reads rows in sequence order from `from`, moving `from` past each row it reads, so a restart
// after a failing page picks up behind the last row read. The highest sequence ever given bounds
// the probes; when it cannot be read, half of the largest int64 stands in for it.
void readPendingRows(sqlite3* db, ReadBack& result) {
    result.held = tryNumber(db, "SELECT value FROM meta WHERE key = 'pending'");
    const std::int64_t last = tryNumber(db, "SELECT seq FROM sqlite_sequence WHERE name = 'pending_writes'")
                                  .value_or(std::numeric_limits<std::int64_t>::max() / 2);
    std::int64_t from = 0;
    bool failed = false;
    while (true) {
        try {
            Statement rows(db, "SELECT sequence, kind, path, data FROM pending_writes WHERE sequence >= ?"
                               " ORDER BY sequence");
            rows.bind(1, from);
            while (rows.step()) {
                from = rows.number(0) + 1;
                try {
                    result.writes.push_back(writeFromRow(rows));
                } catch (const std::exception&) {
                    ++result.unreadable;
                }
            }
            break;
        } catch (const CacheError&) {
            failed = true;
            // Always past `from`: a page that fails again is skipped the same way.
            const std::optional<std::int64_t> next = resumePast(db, from, last);
            if (!next) {
                break;
            }
            from = *next;
        }
    }
    // A bad row does not clear complete; only a page that failed to read does.
    result.complete = !failed;
}

// Reads a copy, so that the file kept aside stays as it was (opening a file
// with a write-ahead log changes it).
ReadBack readPendingWrites(const QString& damaged) {
    ReadBack result;
    const QString copy = damaged + QStringLiteral(".reading");
    auto removeCopy = [&] {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            QFile::remove(copy + QLatin1String(suffix));
        }
    };
    // Clears leftovers from an earlier run first, since QFile::copy does not overwrite an existing
    // file.
    removeCopy();
    // The log is copied too when it exists, since it can hold committed rows that are not yet in
    // the main file. If a copy fails, the result stays empty: no count, not complete.
    const bool copied = QFile::copy(damaged, copy) &&
                        (!QFileInfo::exists(damaged + QStringLiteral("-wal")) ||
                         QFile::copy(damaged + QStringLiteral("-wal"), copy + QStringLiteral("-wal")));
    if (copied) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) == SQLITE_OK) {
            readPendingRows(db, result);
        }
        // Also releases a handle whose open failed; closing a null handle does nothing.
        sqlite3_close(db);
    }
    removeCopy();
    return result;
}

// With the counter read, lost is held minus the writes read back, floored at zero: held 5 and 3
// read back give 2. Without the counter, a complete read counts its unreadable rows as lost.
// Otherwise the loss is unknown.
std::optional<std::size_t> lostOf(const ReadBack& read) {
    if (read.held) {
        const auto held = static_cast<std::size_t>(std::max<std::int64_t>(0, *read.held));
        return held > read.writes.size() ? held - read.writes.size() : 0;
    }
    if (read.complete) {
        return read.unreadable;
    }
    return std::nullopt;
}

std::string changes(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " change" : " changes");
}

} // namespace

// Everything before the last slash: "users/u1/notes/n1" gives "users/u1/notes". A path without a
// slash gives an empty string.
std::string collectionOf(const std::string& documentPath) {
    const auto slash = documentPath.rfind('/');
    return slash == std::string::npos ? std::string() : documentPath.substr(0, slash);
}

// Takes ownership of db, which the destructor closes; db is null for an in-memory cache.
LocalCache::LocalCache(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}

LocalCache::~LocalCache() {
    sqlite3_close(db_);
}

// Does nothing without a database; SQLite's message is copied before it is freed.
void LocalCache::exec(const char* sql) const {
    char* error = nullptr;
    if (db_ && sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw CacheError("cache: " + message);
    }
}

// Joins every row of the check with "; ". A sound file gives just "ok", and so does a cache
// without a database, which is not checked.
std::string LocalCache::integrityCheck() const {
    if (!db_)
        return "ok";
    Statement check(db_, "PRAGMA integrity_check");
    std::string result;
    while (check.step()) {
        if (!result.empty()) {
            result += "; ";
        }
        result += check.text(0);
    }
    return result;
}

// WAL with full synchronous writes makes each commit durable once it returns. IF NOT EXISTS lets
// this run on every open of an existing file. AUTOINCREMENT makes SQLite record the highest
// sequence ever used in sqlite_sequence, which load and the damage read-back rely on.
void LocalCache::createSchema() {
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=FULL");
    exec("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL);"
         "CREATE TABLE IF NOT EXISTS documents(path TEXT PRIMARY KEY, collection TEXT NOT NULL,"
         " present INTEGER NOT NULL, data TEXT NOT NULL, version INTEGER NOT NULL);"
         "CREATE INDEX IF NOT EXISTS documents_by_collection ON documents(collection);"
         "CREATE TABLE IF NOT EXISTS collections(path TEXT PRIMARY KEY, complete INTEGER NOT NULL,"
         " version INTEGER NOT NULL);"
         "CREATE TABLE IF NOT EXISTS pending_writes(sequence INTEGER PRIMARY KEY AUTOINCREMENT,"
         " kind TEXT NOT NULL, path TEXT NOT NULL, data TEXT NOT NULL);");
    Statement version(db_, "SELECT value FROM meta WHERE key = 'schema'");
    if (version.step()) {
        if (version.number(0) != kSchemaVersion) {
            // open() treats this like damage: it moves the file aside and starts a new one.
            throw CacheError("cache of another schema");
        }
    } else {
        Statement mark(db_, "INSERT INTO meta(key, value) VALUES('schema', ?)");
        mark.bind(1, std::int64_t{kSchemaVersion});
        mark.step();
    }
    // How many writes wait, kept apart from them: a damaged file still tells
    // how many of them were lost.
    Statement counted(db_, "SELECT value FROM meta WHERE key = 'pending'");
    // A file without the counter gets it from the rows present; insertWrite and deleteWrite keep
    // it in step after that.
    if (!counted.step()) {
        exec("INSERT INTO meta(key, value) SELECT 'pending', count(*) FROM pending_writes");
    }
}

// Fills the maps from all three tables, with pending writes in sequence order. A row that cannot
// be parsed becomes a CacheError, so open() treats it as damage.
void LocalCache::load() {
    try {
        Statement documents(db_, "SELECT path, present, data, version FROM documents");
        while (documents.step()) {
            CachedDocument doc;
            doc.path = documents.text(0);
            doc.exists = documents.number(1) != 0;
            doc.data = cloud::mapFromJson(cloud::Json::parse(documents.text(2)), false);
            doc.version = documents.number(3);
            documents_.emplace(doc.path, std::move(doc));
        }
        Statement collections(db_, "SELECT path, complete, version FROM collections");
        while (collections.step()) {
            collections_[collections.text(0)] = Seen{collections.number(1) != 0, collections.number(2)};
        }
        Statement pending(db_, "SELECT sequence, kind, path, data FROM pending_writes ORDER BY sequence");
        while (pending.step()) {
            PendingWrite write = writeFromRow(pending);
            lastSequence_ = std::max(lastSequence_, write.sequence);
            pending_.push_back(std::move(write));
        }
        // Numbers of confirmed writes are not used again.
        Statement used(db_, "SELECT seq FROM sqlite_sequence WHERE name = 'pending_writes'");
        if (used.step()) {
            lastSequence_ = std::max(lastSequence_, used.number(0));
        }
    } catch (const cloud::Json::exception& e) {
        throw CacheError(std::string("unreadable cache row: ") + e.what());
    } catch (const cloud::CloudError& e) {
        throw CacheError(std::string("unreadable cache row: ") + e.what());
    }
}

// Round 0 opens the file as it is. If that fails, the file is moved aside and read back, and round
// 1 opens a fresh file at the same path and restores the writes read back. A failure in round 1,
// or a file that cannot be moved aside, throws. keptAside and damage are filled only when a file
// is moved aside.
std::unique_ptr<LocalCache> LocalCache::open(const QString& path, QString* keptAside,
                                             std::optional<CacheDamage>* damage) {
    const QString folderProblem = makePrivateFolder(QFileInfo(path).absolutePath());
    if (!folderProblem.isEmpty()) {
        throw CacheError(folderProblem.toStdString());
    }
    const QByteArray name = QFile::encodeName(path);
    QString problem;
    std::optional<ReadBack> readBack;
    for (int round = 0; round < 2; ++round) {
        if (sqlite3* db = openFile(name)) {
            std::unique_ptr<LocalCache> cache(new LocalCache(db, path));
            try {
                {
                    // quick_check gives the single row "ok" for a sound file. Any other first row,
                    // or no row, counts as damage. The inner block finalises the statement before
                    // the schema work starts.
                    Statement check(db, "PRAGMA quick_check");
                    if (!check.step() || check.text(0) != "ok") {
                        throw CacheError("the integrity check failed");
                    }
                }
                cache->createSchema();
                cache->load();
                if (readBack) {
                    cache->restoreWrites(readBack->writes);
                }
                return cache;
            } catch (const CacheError& e) {
                problem = QString::fromUtf8(e.what());
            }
        } else {
            problem = QStringLiteral("SQLite cannot open it");
        }
        if (round == 1) {
            break;
        }
        // Never use a damaged cache: keep it for inspection and start a new one,
        // which the service fills again.
        const QString aside = keepAside(path, QDateTime::currentDateTimeUtc());
        // An empty name means the file was not moved aside, so no second round is tried and open
        // throws.
        if (aside.isEmpty()) {
            break;
        }
        // The log and shared-memory files go with the file, so the fresh file at path starts
        // without them and the read-back finds the log beside the file it belongs to.
        for (const char* suffix : {"-wal", "-shm"}) {
            const QString companion = path + QLatin1String(suffix);
            if (QFileInfo::exists(companion)) {
                QFile::rename(companion, aside + QLatin1String(suffix));
            }
        }
        if (keptAside) {
            *keptAside = aside;
        }
        readBack = readPendingWrites(aside);
        const std::optional<std::size_t> lost = lostOf(*readBack);
        if (damage) {
            *damage = CacheDamage{aside, readBack->writes.size(), lost};
        }
        std::string told;
        if (!readBack->writes.empty()) {
            told +=
                "; " + changes(readBack->writes.size()) + " not yet sent were read back from it and are sent";
        }
        if (!lost) {
            told += "; changes not yet sent, if it held any, could not be recovered";
        } else if (*lost > 0) {
            told += "; " + changes(*lost) + " could not be recovered";
        }
        // For example, 3 writes read back and 2 lost give "; 3 changes not yet sent were read back
        // from it and are sent; 2 changes could not be recovered".
        std::fprintf(stderr,
                     "tallowick: the cloud cache %s was damaged (%s); it was moved to %s and is rebuilt%s\n",
                     qPrintable(path), qPrintable(problem), qPrintable(aside), told.c_str());
    }
    throw CacheError(
        QStringLiteral("the cloud cache %1 cannot be used: %2").arg(path, problem).toStdString());
}

std::unique_ptr<LocalCache> LocalCache::inMemory() {
    // The maps are the whole cache: no database (SQLite's code and pages stay unloaded
    // until someone signs in).
    return std::unique_ptr<LocalCache>(new LocalCache(nullptr, {}));
}

const CachedDocument* LocalCache::document(const std::string& path) const {
    auto found = documents_.find(path);
    return found == documents_.end() ? nullptr : &found->second;
}

// Starts at the first key not below "collection/" and stops at the first key without that prefix,
// relying on the map's ordering. It keeps only paths with no further slash, so documents in
// subcollections below are left out.
std::vector<const CachedDocument*> LocalCache::collection(const std::string& collectionPath) const {
    std::vector<const CachedDocument*> result;
    const std::string prefix = collectionPath + '/';
    for (auto it = documents_.lower_bound(prefix); it != documents_.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0) {
            break;
        }
        if (it->first.find('/', prefix.size()) == std::string::npos) {
            result.push_back(&it->second);
        }
    }
    return result;
}

// Seen means some result for the collection was stored, complete or not.
bool LocalCache::collectionSeen(const std::string& collectionPath) const {
    return collections_.count(collectionPath) != 0;
}

bool LocalCache::collectionComplete(const std::string& collectionPath) const {
    auto found = collections_.find(collectionPath);
    return found != collections_.end() && found->second.complete;
}

// Refuses only a strictly older version, so an equal version overwrites. It changes the row but
// not the map: callers copy the applied documents into the map after their transaction commits.
bool LocalCache::upsert(const CachedDocument& document) {
    auto found = documents_.find(document.path);
    if (found != documents_.end() && found->second.version > document.version) {
        return false; // a later state is known already
    }
    Statement put(db_, "INSERT INTO documents(path, collection, present, data, version) VALUES(?, ?, ?, ?, ?)"
                       " ON CONFLICT(path) DO UPDATE SET present = excluded.present, data = excluded.data,"
                       " version = excluded.version");
    put.bind(1, document.path);
    put.bind(2, collectionOf(document.path));
    put.bind(3, std::int64_t{document.exists ? 1 : 0});
    put.bind(4, cloud::mapToJson(document.data).dump());
    put.bind(5, document.version);
    put.step();
    return true;
}

// Once set, complete stays set, and the version only grows: a known {complete, 7} stored again
// with false and 5 stays {complete, 7}. Pointers into `documents` are kept until after the commit,
// so a failure leaves both maps untouched.
void LocalCache::store(const std::vector<CachedDocument>& documents, const std::string& seenCollection,
                       bool complete, std::int64_t version) {
    std::vector<const CachedDocument*> applied;
    Seen seen;
    {
        Transaction transaction(db_);
        for (const CachedDocument& document : documents) {
            if (upsert(document)) {
                applied.push_back(&document);
            }
        }
        if (!seenCollection.empty()) {
            if (auto known = collections_.find(seenCollection); known != collections_.end()) {
                seen = known->second;
            }
            seen.complete = seen.complete || complete;
            seen.version = std::max(seen.version, version);
            Statement mark(db_, "INSERT INTO collections(path, complete, version) VALUES(?, ?, ?)"
                                " ON CONFLICT(path) DO UPDATE SET complete = excluded.complete,"
                                " version = excluded.version");
            mark.bind(1, seenCollection);
            mark.bind(2, std::int64_t{seen.complete ? 1 : 0});
            mark.bind(3, seen.version);
            mark.step();
        }
        transaction.commit();
    }
    for (const CachedDocument* document : applied) {
        documents_[document->path] = *document;
    }
    if (!seenCollection.empty()) {
        collections_[seenCollection] = seen;
    }
}

// An empty list returns before any transaction is opened. The seen collections are left unchanged.
void LocalCache::forget(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;
    }
    Transaction transaction(db_);
    for (const std::string& path : paths) {
        Statement drop(db_, "DELETE FROM documents WHERE path = ?");
        drop.bind(1, path);
        drop.step();
    }
    transaction.commit();
    for (const std::string& path : paths) {
        documents_.erase(path);
    }
}

std::int64_t LocalCache::appendWrite(PendingWrite write) {
    // Numbered here, not by SQLite: writes held in memory only take numbers in the same order.
    write.sequence = lastSequence_ + 1;
    // A write that is not kept lives only in memory and is lost with the process, yet it still
    // takes the next number.
    if (write.kept) {
        Transaction transaction(db_);
        insertWrite(write);
        transaction.commit();
    }
    lastSequence_ = write.sequence;
    pending_.push_back(std::move(write));
    return pending_.back().sequence;
}

// Stores the write under its given sequence and raises the counter. Callers provide the
// transaction, so the row and the counter commit together.
void LocalCache::insertWrite(const PendingWrite& write) {
    Statement add(db_, "INSERT INTO pending_writes(sequence, kind, path, data) VALUES(?, ?, ?, ?)");
    add.bind(1, write.sequence);
    add.bind(2, std::string(kindName(write.kind)));
    add.bind(3, write.path);
    add.bind(4, cloud::mapToJson(write.data).dump());
    add.step();
    exec("UPDATE meta SET value = value + 1 WHERE key = 'pending'");
}

// The counter drops only when a row was actually deleted, so an unknown sequence, or a write that
// was never kept, leaves it unchanged.
void LocalCache::deleteWrite(std::int64_t sequence) {
    Statement drop(db_, "DELETE FROM pending_writes WHERE sequence = ?");
    drop.bind(1, sequence);
    drop.step();
    if (db_ && sqlite3_changes(db_) > 0) {
        exec("UPDATE meta SET value = value - 1 WHERE key = 'pending'");
    }
}

// Renumbers the writes after the highest sequence in their order and marks them kept, so they are
// stored and sent like new ones: with the highest at 4, three writes become 5, 6 and 7.
void LocalCache::restoreWrites(std::vector<PendingWrite> writes) {
    Transaction transaction(db_);
    std::int64_t sequence = lastSequence_;
    for (PendingWrite& write : writes) {
        write.sequence = ++sequence;
        write.kept = true;
        insertWrite(write);
    }
    transaction.commit();
    lastSequence_ = sequence;
    for (PendingWrite& write : writes) {
        pending_.push_back(std::move(write));
    }
}

// Removing the write and storing the service's documents share one transaction, so the file never
// holds one without the other.
void LocalCache::confirmWrite(std::int64_t sequence, const std::vector<CachedDocument>& documents) {
    std::vector<const CachedDocument*> applied;
    {
        Transaction transaction(db_);
        deleteWrite(sequence);
        for (const CachedDocument& document : documents) {
            if (upsert(document)) {
                applied.push_back(&document);
            }
        }
        transaction.commit();
    }
    for (const CachedDocument* document : applied) {
        documents_[document->path] = *document;
    }
    std::erase_if(pending_, [sequence](const PendingWrite& w) { return w.sequence == sequence; });
}

// Removes the write from the file and the queue without storing any document.
void LocalCache::dropWrite(std::int64_t sequence) {
    Transaction transaction(db_);
    deleteWrite(sequence);
    transaction.commit();
    std::erase_if(pending_, [sequence](const PendingWrite& w) { return w.sequence == sequence; });
}

} // namespace tallowick::plugins::cloudclient
