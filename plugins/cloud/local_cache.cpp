#include "local_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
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
    return "set";
}

WriteKind kindFromName(const std::string& name) {
    for (WriteKind kind :
         {WriteKind::Set, WriteKind::Merge, WriteKind::Update, WriteKind::Add, WriteKind::Delete}) {
        if (name == kindName(kind)) {
            return kind;
        }
    }
    throw CacheError("unknown kind of pending write");
}

// One prepared statement, finalised on every path out.
class Statement {
  public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
            throw CacheError(std::string("cache statement: ") + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const std::string& text) {
        sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    }
    void bind(int index, std::int64_t number) { sqlite3_bind_int64(stmt_, index, number); }
    // True while rows come.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) {
            return true;
        }
        if (rc != SQLITE_DONE) {
            throw CacheError(std::string("cache: ") + sqlite3_errmsg(db_));
        }
        return false;
    }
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
    explicit Transaction(sqlite3* db) : db_(db) { run("BEGIN IMMEDIATE"); }
    ~Transaction() {
        if (!done_) {
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        }
    }
    void commit() {
        run("COMMIT");
        done_ = true;
    }

  private:
    void run(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::string message = error ? error : "unknown";
            sqlite3_free(error);
            throw CacheError("cache transaction: " + message);
        }
    }
    sqlite3* db_;
    bool done_ = false;
};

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
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    return db;
}

} // namespace

std::string collectionOf(const std::string& documentPath) {
    const auto slash = documentPath.rfind('/');
    return slash == std::string::npos ? std::string() : documentPath.substr(0, slash);
}

LocalCache::LocalCache(sqlite3* db, QString path) : db_(db), path_(std::move(path)) {}

LocalCache::~LocalCache() {
    sqlite3_close(db_);
}

void LocalCache::exec(const char* sql) const {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown";
        sqlite3_free(error);
        throw CacheError("cache: " + message);
    }
}

std::string LocalCache::integrityCheck() const {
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
            throw CacheError("cache of another schema");
        }
    } else {
        Statement mark(db_, "INSERT INTO meta(key, value) VALUES('schema', ?)");
        mark.bind(1, std::int64_t{kSchemaVersion});
        mark.step();
    }
}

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
            PendingWrite write;
            write.sequence = pending.number(0);
            write.kind = kindFromName(pending.text(1));
            write.path = pending.text(2);
            cloud::DocumentPath::parse(write.path);
            write.data = cloud::mapFromJson(cloud::Json::parse(pending.text(3)), true);
            pending_.push_back(std::move(write));
        }
    } catch (const cloud::Json::exception& e) {
        throw CacheError(std::string("unreadable cache row: ") + e.what());
    } catch (const cloud::CloudError& e) {
        throw CacheError(std::string("unreadable cache row: ") + e.what());
    }
}

std::unique_ptr<LocalCache> LocalCache::open(const QString& path, QString* keptAside) {
    const QString folderProblem = makePrivateFolder(QFileInfo(path).absolutePath());
    if (!folderProblem.isEmpty()) {
        throw CacheError(folderProblem.toStdString());
    }
    const QByteArray name = QFile::encodeName(path);
    QString problem;
    for (int round = 0; round < 2; ++round) {
        if (sqlite3* db = openFile(name)) {
            std::unique_ptr<LocalCache> cache(new LocalCache(db, path));
            try {
                {
                    Statement check(db, "PRAGMA quick_check");
                    if (!check.step() || check.text(0) != "ok") {
                        throw CacheError("the integrity check failed");
                    }
                }
                cache->createSchema();
                cache->load();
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
        if (aside.isEmpty()) {
            break;
        }
        for (const char* suffix : {"-wal", "-shm"}) {
            const QString companion = path + QLatin1String(suffix);
            if (QFileInfo::exists(companion)) {
                QFile::rename(companion, aside + QLatin1String(suffix));
            }
        }
        if (keptAside) {
            *keptAside = aside;
        }
        std::fprintf(stderr,
                     "tallowick: the cloud cache %s was damaged (%s); it was moved to %s and is rebuilt\n",
                     qPrintable(path), qPrintable(problem), qPrintable(aside));
    }
    throw CacheError(
        QStringLiteral("the cloud cache %1 cannot be used: %2").arg(path, problem).toStdString());
}

std::unique_ptr<LocalCache> LocalCache::inMemory() {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw CacheError("cannot open a cache in memory");
    }
    std::unique_ptr<LocalCache> cache(new LocalCache(db, {}));
    cache->createSchema();
    return cache;
}

const CachedDocument* LocalCache::document(const std::string& path) const {
    auto found = documents_.find(path);
    return found == documents_.end() ? nullptr : &found->second;
}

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

bool LocalCache::collectionSeen(const std::string& collectionPath) const {
    return collections_.count(collectionPath) != 0;
}

bool LocalCache::collectionComplete(const std::string& collectionPath) const {
    auto found = collections_.find(collectionPath);
    return found != collections_.end() && found->second.complete;
}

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
    Statement add(db_, "INSERT INTO pending_writes(kind, path, data) VALUES(?, ?, ?)");
    add.bind(1, std::string(kindName(write.kind)));
    add.bind(2, write.path);
    add.bind(3, cloud::mapToJson(write.data).dump());
    add.step();
    write.sequence = sqlite3_last_insert_rowid(db_);
    pending_.push_back(std::move(write));
    return pending_.back().sequence;
}

void LocalCache::confirmWrite(std::int64_t sequence, const std::vector<CachedDocument>& documents) {
    std::vector<const CachedDocument*> applied;
    {
        Transaction transaction(db_);
        Statement drop(db_, "DELETE FROM pending_writes WHERE sequence = ?");
        drop.bind(1, sequence);
        drop.step();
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

void LocalCache::dropWrite(std::int64_t sequence) {
    Statement drop(db_, "DELETE FROM pending_writes WHERE sequence = ?");
    drop.bind(1, sequence);
    drop.step();
    std::erase_if(pending_, [sequence](const PendingWrite& w) { return w.sequence == sequence; });
}

} // namespace tallowick::plugins::cloudclient
