/*
 * Keeps documents, users, sessions, reset tokens and sign-in failures in one SQL store, run on
 * SQLite or PostgreSQL through SqlConnection. A single meta row holds a global version: each
 * change to a document raises it and adds a (version, path) row to changes, and changesSince
 * replays those rows in order. Reads fetch the version together with their rows inside one
 * transaction, so the two agree; inOneSnapshot lets several reads share one transaction. writeAll
 * applies a batch of mutations in one write transaction. The end of an account is logged as a
 * change at the path that accountEndedPath builds, with no row in documents.
 */
#include "database.h"

#include <algorithm>
#include <map>
#include <set>

#include "protocol/error_codes.h"

namespace tallowick::cloud {

namespace {

// Runs in full on every start: IF NOT EXISTS and ON CONFLICT DO NOTHING make a rerun harmless. The
// CHECK keeps meta to the single row with id 1, and its version starts at 0.
const char* const sqliteSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta (id INTEGER PRIMARY KEY CHECK (id = 1), version INTEGER NOT NULL)",
    "INSERT INTO meta (id, version) VALUES (1, 0) ON CONFLICT (id) DO NOTHING",
    "CREATE TABLE IF NOT EXISTS documents (path TEXT PRIMARY KEY, parent TEXT NOT NULL, data TEXT NOT NULL,"
    " create_time INTEGER NOT NULL, update_time INTEGER NOT NULL, version INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS documents_parent ON documents (parent, path)",
    "CREATE TABLE IF NOT EXISTS changes (version INTEGER NOT NULL, path TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS changes_version ON changes (version)",
    "CREATE TABLE IF NOT EXISTS users (uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
    " password_hash TEXT NOT NULL, disabled INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,"
    " created_at INTEGER NOT NULL, last_used INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS sessions_uid ON sessions (uid)",
    "CREATE TABLE IF NOT EXISTS reset_tokens (token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,"
    " expires_at INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS sign_in_failures (email TEXT NOT NULL, at INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS sign_in_failures_email ON sign_in_failures (email, at)",
};

// The same tables with BIGINT times and versions. path and parent use the "C" collation, so
// comparisons go by bytes; ORDER BY path and the range query in deleteAccount rely on that order.
const char* const postgresSchema[] = {
    "CREATE TABLE IF NOT EXISTS meta (id INTEGER PRIMARY KEY CHECK (id = 1), version BIGINT NOT NULL)",
    "INSERT INTO meta (id, version) VALUES (1, 0) ON CONFLICT (id) DO NOTHING",
    "CREATE TABLE IF NOT EXISTS documents (path TEXT COLLATE \"C\" PRIMARY KEY, parent TEXT COLLATE \"C\" "
    "NOT NULL,"
    " data TEXT NOT NULL, create_time BIGINT NOT NULL, update_time BIGINT NOT NULL, version BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS documents_parent ON documents (parent, path)",
    "CREATE TABLE IF NOT EXISTS changes (version BIGINT NOT NULL, path TEXT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS changes_version ON changes (version)",
    "CREATE TABLE IF NOT EXISTS users (uid TEXT PRIMARY KEY, email TEXT NOT NULL UNIQUE,"
    " password_hash TEXT NOT NULL, disabled INTEGER NOT NULL DEFAULT 0, created_at BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sessions (token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,"
    " created_at BIGINT NOT NULL, last_used BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS sessions_uid ON sessions (uid)",
    "CREATE TABLE IF NOT EXISTS reset_tokens (token_hash TEXT PRIMARY KEY, uid TEXT NOT NULL,"
    " expires_at BIGINT NOT NULL, used INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS sign_in_failures (email TEXT NOT NULL, at BIGINT NOT NULL)",
    "CREATE INDEX IF NOT EXISTS sign_in_failures_email ON sign_in_failures (email, at)",
};

// Expects the column order path, data, create_time, update_time, which every documents SELECT in
// this file uses.
StoredDocument documentFrom(const SqlRow& row) {
    return StoredDocument{sqlText(row[0]), sqlText(row[1]), sqlInt(row[2]), sqlInt(row[3])};
}

// Keeps the text before the last slash: "users/u1/notes/n1" gives "users/u1/notes". A path without
// a slash gets an empty parent.
std::string parentOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Shared by accountEndedPath and endedAccountOf, so the two stay each other's inverse.
const std::string endedPrefix = "/ended/";

} // namespace

// "u1" gives "/ended/u1". setDisabled and deleteAccount put this path into changes only, never
// into documents.
std::string accountEndedPath(const std::string& uid) {
    return endedPrefix + uid;
}

// "/ended/u1" gives "u1"; any path without the prefix gives nullopt.
std::optional<std::string> endedAccountOf(const std::string& path) {
    if (path.compare(0, endedPrefix.size(), endedPrefix) != 0) {
        return std::nullopt;
    }
    return path.substr(endedPrefix.size());
}

Database::Database(std::unique_ptr<SqlConnection> connection) : db_(std::move(connection)) {
    // Runs before any other method, so each later query can assume the tables and the meta row
    // exist.
    createSchema();
}

void Database::createSchema() {
    // One write transaction. On PostgreSQL the transaction-scoped advisory lock makes a second
    // starting server wait until the first has committed, and then find the schema already in
    // place.
    inTransaction(*db_, true, [&] {
        if (db_->engine() == SqlConnection::Engine::Sqlite) {
            for (const char* sql : sqliteSchema) {
                db_->query(sql);
            }
        } else {
            // Two servers starting at once must not race on CREATE TABLE.
            db_->query("SELECT pg_advisory_xact_lock(7243)");
            // Once the schema is there, no statement of it runs again: CREATE INDEX IF
            // NOT EXISTS still locks its table, and so could deadlock with a running
            // server's purge.
            if (sqlInt(db_->query("SELECT count(*) FROM pg_class WHERE relname = 'sign_in_failures_email'"
                                  " AND relnamespace = current_schema()::regnamespace")
                           .at(0)
                           .at(0)) > 0) {
                // Leaves only the lambda, so inTransaction ends the transaction as it would after
                // any normal return.
                return;
            }
            for (const char* sql : postgresSchema) {
                db_->query(sql);
            }
        }
    });
}

// Raises the counter and returns the new value: 41 becomes 42. It is called only inside write
// transactions (setDisabled, deleteAccount), so the bump commits or rolls back with the rest.
std::int64_t Database::nextVersion() {
    // The row lock (PostgreSQL) or the write lock (SQLite) serialises writers, so
    // versions become visible in commit order.
    return sqlInt(
        db_->query("UPDATE meta SET version = version + 1 WHERE id = 1 RETURNING version").at(0).at(0));
}

std::int64_t Database::currentVersion() {
    // Reads the counter without raising it.
    return sqlInt(db_->query("SELECT version FROM meta WHERE id = 1").at(0).at(0));
}

// Runs f in its own read transaction, unless inOneSnapshot already opened one. In that case f
// joins the open transaction, so every read inside sees the same state. Either way f's result is
// returned.
template <typename F> auto Database::reading(F&& f) {
    if (inSnapshot_) {
        return f();
    }
    return inTransaction(*db_, false, std::forward<F>(f));
}

void Database::inOneSnapshot(const std::function<void()>& reads) {
    // A nested call runs inline inside the outer snapshot.
    if (inSnapshot_) {
        reads();
        return;
    }
    inSnapshot_ = true;
    try {
        inTransaction(*db_, false, reads);
    } catch (...) {
        inSnapshot_ = false;
        throw;
    }
    inSnapshot_ = false;
}

// The version and the rows travel together (one round trip on a server engine);
// the transaction makes them agree. Plain statements: a join costs PostgreSQL more
// to plan than the round trip it would save.
DocumentRead Database::readDocument(const std::string& path) {
    return reading([&] {
        const auto read = db_->queryAll(
            {SqlStatement{"SELECT version FROM meta WHERE id = 1", {}},
             SqlStatement{"SELECT path, data, create_time, update_time FROM documents WHERE path = ?",
                          {path}}});
        DocumentRead r;
        r.version = sqlInt(read.at(0).at(0).at(0));
        // With no row, r.document stays empty, but r.version still tells the caller at which
        // version the path was absent.
        if (!read.at(1).empty()) {
            r.document = documentFrom(read[1][0]);
        }
        return r;
    });
}

CollectionRead Database::readCollection(const std::string& parent) {
    // Returns only direct children, because parent holds the exact parent path, sorted by path to
    // match the documents_parent index.
    return reading([&] {
        const auto read = db_->queryAll(
            {SqlStatement{"SELECT version FROM meta WHERE id = 1", {}},
             SqlStatement{
                 "SELECT path, data, create_time, update_time FROM documents WHERE parent = ? ORDER BY path",
                 {parent}}});
        CollectionRead r;
        r.version = sqlInt(read.at(0).at(0).at(0));
        r.documents.reserve(read.at(1).size());
        for (const auto& row : read[1]) {
            r.documents.push_back(documentFrom(row));
        }
        return r;
    });
}

Database::WriteResult Database::write(const std::string& path, std::int64_t commitTime,
                                      const Mutation& mutate) {
    // A single step through writeAll. A refusal is rethrown as the exception the step raised. A
    // mutation that leaves a missing document missing gives the current version with nothing
    // written.
    auto results = writeAll({Step{path, mutate}}, commitTime);
    if (results[0].refused) {
        std::rethrow_exception(results[0].refused);
    }
    return results[0].written;
}

namespace {

// Rows go to the engine in groups of at most this many, so that one statement holds
// few parameters and the cached statement texts stay few.
constexpr std::size_t rowsPerStatement = 50;

// placeholders(3, "?") gives "?, ?, ?"; placeholders(2, "(?, ?)") gives "(?, ?), (?, ?)".
std::string placeholders(std::size_t rows, const char* row) {
    std::string out;
    for (std::size_t i = 0; i < rows; ++i) {
        out += i == 0 ? "" : ", ";
        out += row;
    }
    return out;
}

// Calls f on half-open ranges: a count of 120 gives [0,50), [50,100) and [100,120). A count of 0
// calls f never, so no statement with an empty IN list is built.
template <typename F> void inGroups(std::size_t count, F&& f) {
    for (std::size_t start = 0; start < count; start += rowsPerStatement) {
        f(start, std::min(count, start + rowsPerStatement));
    }
}

// The statements that read the stored documents at paths, a group each.
void appendDocumentReads(std::vector<SqlStatement>& reads, const std::vector<std::string>& paths) {
    // An empty paths list adds no statement.
    inGroups(paths.size(), [&](std::size_t from, std::size_t to) {
        reads.push_back(SqlStatement{"SELECT path, data, create_time, update_time FROM documents"
                                     " WHERE path IN (" +
                                         placeholders(to - from, "?") + ")",
                                     std::vector<SqlValue>(paths.begin() + static_cast<std::ptrdiff_t>(from),
                                                           paths.begin() + static_cast<std::ptrdiff_t>(to))});
    });
}

} // namespace

// Runs in one write transaction. First it reads the version row, the stored document of each
// distinct path and the owners still enabled. Then it applies the steps in order in memory, so a
// later step on a path sees what earlier steps made of it, and each applied change takes the next
// version. Last it writes the final state of each path, the change log and the new version, in
// groups. A StorageError aborts the whole batch; any other exception refuses only its own step.
std::vector<Database::StepResult> Database::writeAll(const std::vector<Step>& steps, std::int64_t commitTime,
                                                     CommittedWrites* committed) {
    std::vector<StepResult> results(steps.size());
    // document is the path's state as the batch goes on; written marks a change by some step;
    // version is that of the path's last change.
    struct PathState {
        std::optional<StoredDocument> document;
        bool deleted = false; // removed at some point of the batch
        bool written = false;
        std::int64_t version = 0;
    };
    // Set inside the lambda but used only after inTransaction has returned, so committed is filled
    // only for a transaction that went through.
    bool changed = false;
    std::int64_t after = 0;
    std::int64_t last = 0;
    std::map<std::string, PathState> states;
    inTransaction(*db_, true, [&] {
        // Taking the version row first serialises writers across processes, so
        // everything read below is current and versions come out in commit order.
        // The reads travel together (one round trip on a server engine).
        std::vector<SqlStatement> reads{SqlStatement{db_->engine() == SqlConnection::Engine::Sqlite
                                                         ? "SELECT version FROM meta WHERE id = 1"
                                                         : "SELECT version FROM meta WHERE id = 1 FOR UPDATE",
                                                     {}}};
        for (const auto& step : steps) {
            // try_emplace keeps one entry per path, and the map sorts them, so paths holds each
            // path once, in order.
            states.try_emplace(step.path);
        }
        std::vector<std::string> paths;
        paths.reserve(states.size());
        for (const auto& [path, state] : states) {
            paths.push_back(path);
        }
        appendDocumentReads(reads, paths);
        std::set<std::string> owners;
        for (const auto& step : steps) {
            // A step with an empty owner skips the account check.
            if (!step.owner.empty()) {
                owners.insert(step.owner);
            }
        }
        // reads[0] is the version row, reads[1] up to ownerReads-1 are document groups, and the
        // rest are owner groups.
        const std::size_t ownerReads = reads.size();
        const std::vector<std::string> ownerList(owners.begin(), owners.end());
        inGroups(ownerList.size(), [&](std::size_t from, std::size_t to) {
            reads.push_back(SqlStatement{
                "SELECT uid FROM users WHERE disabled = 0 AND uid IN (" + placeholders(to - from, "?") + ")",
                std::vector<SqlValue>(ownerList.begin() + static_cast<std::ptrdiff_t>(from),
                                      ownerList.begin() + static_cast<std::ptrdiff_t>(to))});
        });
        const auto read = db_->queryAll(reads);
        // The version before the batch.
        const std::int64_t base = sqlInt(read.at(0).at(0).at(0));
        for (std::size_t k = 1; k < ownerReads; ++k) {
            for (const auto& row : read[k]) {
                // A path with no row keeps an empty document, meaning it is not stored.
                states[sqlText(row[0])].document = documentFrom(row);
            }
        }
        // Holds only uids found with disabled = 0, so a disabled or missing account counts as
        // ended.
        std::set<std::string> liveOwners;
        for (std::size_t k = ownerReads; k < read.size(); ++k) {
            for (const auto& row : read[k]) {
                liveOwners.insert(sqlText(row[0]));
            }
        }

        std::int64_t version = base;
        std::vector<Change> log;
        for (std::size_t i = 0; i < steps.size(); ++i) {
            PathState& state = states[steps[i].path];
            std::optional<std::string> next;
            try {
                // The step is refused with permissionDenied, and mutate is not called for it.
                if (!steps[i].owner.empty() && !liveOwners.count(steps[i].owner)) {
                    throw CloudError(codes::permissionDenied, "the account has ended");
                }
                next = steps[i].mutate(state.document);
            } catch (const StorageError&) {
                throw;
            } catch (...) {
                results[i].refused = std::current_exception();
                continue;
            }
            // Deleting what is not there takes no version: the result is the current version with
            // written false.
            if (!next && !state.document) {
                results[i].written = WriteResult{version, false};
                continue;
            }
            // Example: with base 10, a step that sets "a" gets 11, a step that deletes "a" gets
            // 12, and a second delete of "a" finds nothing and gets {12, false}.
            ++version;
            if (next) {
                // createTime comes from the stored row or from an earlier step. A new document, or
                // one made again after a delete in this batch (document reset), takes commitTime.
                const std::int64_t created = state.document ? state.document->createTime : commitTime;
                state.document = StoredDocument{steps[i].path, std::move(*next), created, commitTime};
            } else {
                state.document.reset();
                state.deleted = true;
            }
            state.written = true;
            state.version = version;
            log.push_back(Change{version, steps[i].path});
            results[i].written = WriteResult{version, true};
        }
        // With no change, nothing is written, changed stays false and committed is left as it was.
        if (log.empty()) {
            return;
        }
        changed = true;
        // The batch took the versions after base up to last: base 10 and version 12 give after 10
        // and last 12.
        after = base;
        last = version;

        // Each path's last state is stored once; a path removed along the way goes
        // first, so that a document made again starts anew.
        std::vector<const std::string*> removed;
        // Pointers into states stay valid because map nodes do not move.
        std::vector<std::pair<const std::string*, const PathState*>> stored;
        for (const auto& [path, state] : states) {
            // A path deleted and then made again is in both lists. The upsert below does not set
            // create_time, so without the delete first the old row's create_time would survive.
            if (state.deleted) {
                removed.push_back(&path);
            }
            if (state.written && state.document) {
                stored.emplace_back(&path, &state);
            }
        }
        inGroups(removed.size(), [&](std::size_t from, std::size_t to) {
            std::vector<SqlValue> params;
            for (std::size_t k = from; k < to; ++k) {
                params.emplace_back(*removed[k]);
            }
            db_->execute("DELETE FROM documents WHERE path IN (" + placeholders(to - from, "?") + ")",
                         params);
        });
        inGroups(stored.size(), [&](std::size_t from, std::size_t to) {
            std::vector<SqlValue> params;
            for (std::size_t k = from; k < to; ++k) {
                const auto& [path, state] = stored[k];
                // Six values per row in the column order. update_time is commitTime for every
                // stored path, and version is the path's last version in the batch.
                params.insert(params.end(), {*path, parentOf(*path), state->document->data,
                                             state->document->createTime, commitTime, state->version});
            }
            db_->execute(
                "INSERT INTO documents (path, parent, data, create_time, update_time, version) VALUES " +
                    placeholders(to - from, "(?, ?, ?, ?, ?, ?)") +
                    " ON CONFLICT (path) DO UPDATE SET data = excluded.data,"
                    " update_time = excluded.update_time, version = excluded.version",
                params);
        });
        // One row per applied step, so a path changed twice in the batch is logged under both
        // versions.
        inGroups(log.size(), [&](std::size_t from, std::size_t to) {
            std::vector<SqlValue> params;
            for (std::size_t k = from; k < to; ++k) {
                params.insert(params.end(), {log[k].version, log[k].path});
            }
            db_->execute("INSERT INTO changes (version, path) VALUES " + placeholders(to - from, "(?, ?)"),
                         params);
        });
        // Equals base plus the number of log entries.
        db_->execute("UPDATE meta SET version = ? WHERE id = 1", {version});
        // The held statements, the commit and the notification go out together.
        db_->announceChanges();
    });
    // Reached only when inTransaction returned without throwing.
    if (changed) {
        if (committed) {
            committed->after = after;
            committed->last = last;
            committed->states.clear();
            for (auto& [path, state] : states) {
                if (state.written) {
                    // states is local, so the document is moved out. A deleted path carries an
                    // empty document.
                    committed->states.emplace_back(path, std::move(state.document));
                }
            }
        }
    }
    return results;
}

CollectionRead Database::readDocuments(const std::vector<std::string>& paths) {
    // Missing paths are simply absent. There is no ORDER BY, so the engine picks the row order.
    // With an empty list, only the version is read.
    return reading([&] {
        std::vector<SqlStatement> reads{SqlStatement{"SELECT version FROM meta WHERE id = 1", {}}};
        appendDocumentReads(reads, paths);
        const auto read = db_->queryAll(reads);
        CollectionRead r;
        r.version = sqlInt(read.at(0).at(0).at(0));
        for (std::size_t k = 1; k < read.size(); ++k) {
            for (const auto& row : read[k]) {
                r.documents.push_back(documentFrom(row));
            }
        }
        return r;
    });
}

// Returns the rows strictly after version, in ascending version order, up to limit rows.
// deleteAccount logs several rows under one version, so the limit can split them.
std::vector<Change> Database::changesSince(std::int64_t version, int limit) {
    std::vector<Change> changes;
    for (const auto& row :
         db_->query("SELECT version, path FROM changes WHERE version > ? ORDER BY version LIMIT ?",
                    {version, std::int64_t{limit}})) {
        changes.push_back(Change{sqlInt(row[0]), sqlText(row[1])});
    }
    return changes;
}

void Database::pruneChanges(std::int64_t keepAfter) {
    // Drops the rows at or below keepAfter; changesSince from keepAfter or later still returns
    // every row it would have.
    db_->query("DELETE FROM changes WHERE version <= ?", {keepAfter});
}

namespace {
// Expects the columns uid, email, password_hash, disabled, and reads the first row only (uid and
// email are unique). A nonzero disabled becomes true.
std::optional<UserRecord> userFrom(const std::vector<SqlRow>& rows) {
    if (rows.empty()) {
        return std::nullopt;
    }
    return UserRecord{sqlText(rows[0][0]), sqlText(rows[0][1]), sqlText(rows[0][2]), sqlInt(rows[0][3]) != 0};
}
} // namespace

std::optional<UserRecord> Database::userByEmail(const std::string& email) {
    return userFrom(
        db_->query("SELECT uid, email, password_hash, disabled FROM users WHERE email = ?", {email}));
}

std::optional<UserRecord> Database::userById(const std::string& uid) {
    return userFrom(db_->query("SELECT uid, email, password_hash, disabled FROM users WHERE uid = ?", {uid}));
}

bool Database::createUser(const UserRecord& user, std::int64_t now) {
    // Returns false when the email is taken. The check and the insert share one write transaction.
    // A new account starts enabled.
    return inTransaction(*db_, true, [&] {
        if (!db_->query("SELECT uid FROM users WHERE email = ?", {user.email}).empty()) {
            return false;
        }
        db_->query(
            "INSERT INTO users (uid, email, password_hash, disabled, created_at) VALUES (?, ?, ?, 0, ?)",
            {user.uid, user.email, user.passwordHash, now});
        return true;
    });
}

// Only rows whose email has non-ASCII characters (byte length differs from character length, as
// with "é") are passed to normalise. A normal form already held by another row is skipped, so
// UNIQUE holds, and that row keeps its old email.
void Database::rewriteEmails(const std::function<std::string(const std::string&)>& normalise) {
    inTransaction(*db_, true, [&] {
        const bool sqlite = db_->engine() == SqlConnection::Engine::Sqlite;
        if (!sqlite) {
            // Servers starting together take turns.
            db_->query("SELECT pg_advisory_xact_lock(7244)");
        }
        const auto rows =
            db_->query(sqlite ? "SELECT uid, email FROM users WHERE length(CAST(email AS BLOB)) <> "
                                "length(email)"
                              : "SELECT uid, email FROM users WHERE octet_length(email) <> "
                                "char_length(email)");
        for (const auto& row : rows) {
            const std::string email = sqlText(row[1]);
            const std::string normal = normalise(email);
            if (normal != email && db_->query("SELECT uid FROM users WHERE email = ?", {normal}).empty()) {
                db_->query("UPDATE users SET email = ? WHERE uid = ?", {normal, row[0]});
            }
        }
    });
}

void Database::setPasswordHash(const std::string& uid, const std::string& hash) {
    // An unknown uid changes nothing. Sessions are kept, unlike in consumeResetToken.
    db_->query("UPDATE users SET password_hash = ? WHERE uid = ?", {hash, uid});
}

// Returns false when no user has the email. Disabling also ends the account's sessions and logs
// the ended path under a fresh version, then announces it; enabling logs nothing.
bool Database::setDisabled(const std::string& email, bool disabled) {
    return inTransaction(*db_, true, [&] {
        const auto rows = db_->query("SELECT uid FROM users WHERE email = ?", {email});
        if (rows.empty()) {
            return false;
        }
        db_->query("UPDATE users SET disabled = ? WHERE uid = ?",
                   {std::int64_t{disabled ? 1 : 0}, rows[0][0]});
        if (disabled) {
            db_->query("DELETE FROM sessions WHERE uid = ?", {rows[0][0]});
            db_->query("INSERT INTO changes (version, path) VALUES (?, ?)",
                       {nextVersion(), accountEndedPath(sqlText(rows[0][0]))});
            db_->announceChanges();
        }
        return true;
    });
}

void Database::createSession(const std::string& tokenHash, const std::string& uid, std::int64_t now) {
    // Both times start at now. last_used is what purgeExpired compares with sessionsUpTo.
    db_->query("INSERT INTO sessions (token_hash, uid, created_at, last_used) VALUES (?, ?, ?, ?)",
               {tokenHash, uid, now, now});
}

std::optional<SessionRecord> Database::session(const std::string& tokenHash) {
    const auto rows = db_->query("SELECT uid, last_used FROM sessions WHERE token_hash = ?", {tokenHash});
    if (rows.empty()) {
        return std::nullopt;
    }
    return SessionRecord{sqlText(rows[0][0]), sqlInt(rows[0][1])};
}

void Database::touchSession(const std::string& tokenHash, std::int64_t now) {
    // Keeps the session from being purged until sessionsUpTo passes the new last_used.
    db_->query("UPDATE sessions SET last_used = ? WHERE token_hash = ?", {now, tokenHash});
}

void Database::deleteSession(const std::string& tokenHash) {
    db_->query("DELETE FROM sessions WHERE token_hash = ?", {tokenHash});
}

int Database::failuresSince(const std::string& email, std::int64_t since) {
    // Counts failures strictly after since: failures at 100 and 200 with since 100 count as 1.
    return static_cast<int>(
        sqlInt(db_->query("SELECT count(*) FROM sign_in_failures WHERE email = ? AND at > ?", {email, since})
                   .at(0)
                   .at(0)));
}

void Database::addFailure(const std::string& email, std::int64_t now) {
    db_->query("INSERT INTO sign_in_failures (email, at) VALUES (?, ?)", {email, now});
}

void Database::clearFailures(const std::string& email) {
    db_->query("DELETE FROM sign_in_failures WHERE email = ?", {email});
}

void Database::createResetToken(const std::string& tokenHash, const std::string& uid,
                                std::int64_t expiresAt) {
    db_->query("INSERT INTO reset_tokens (token_hash, uid, expires_at, used) VALUES (?, ?, ?, 0)",
               {tokenHash, uid, expiresAt});
}

std::optional<std::string> Database::resetTokenUser(const std::string& tokenHash, std::int64_t now) {
    // Only an unused token that has not expired: at now equal to expires_at the token is already
    // expired.
    const auto rows =
        db_->query("SELECT uid FROM reset_tokens WHERE token_hash = ? AND used = 0 AND expires_at > ?",
                   {tokenHash, now});
    if (rows.empty()) {
        return std::nullopt;
    }
    return sqlText(rows[0][0]);
}

std::optional<std::string> Database::resetTokenOwner(const std::string& tokenHash) {
    // Finds the owner whether the token is used or expired.
    const auto rows = db_->query("SELECT uid FROM reset_tokens WHERE token_hash = ?", {tokenHash});
    if (rows.empty()) {
        return std::nullopt;
    }
    return sqlText(rows[0][0]);
}

bool Database::consumeResetToken(const std::string& tokenHash, std::int64_t now, const std::string& newHash) {
    // The UPDATE marks the token used and returns its uid in one statement, so a second use of the
    // same token finds no row and returns false.
    return inTransaction(*db_, true, [&] {
        const auto rows =
            db_->query("UPDATE reset_tokens SET used = 1 WHERE token_hash = ? AND used = 0 AND expires_at > ?"
                       " RETURNING uid",
                       {tokenHash, now});
        if (rows.empty()) {
            return false;
        }
        db_->query("UPDATE users SET password_hash = ? WHERE uid = ?", {newHash, rows[0][0]});
        // A new password ends the sessions made with the old one.
        db_->query("DELETE FROM sessions WHERE uid = ?", {rows[0][0]});
        return true;
    });
}

void Database::purgeExpired(std::int64_t failuresUpTo, std::int64_t now, std::int64_t sessionsUpTo) {
    // All three cutoffs are inclusive. A reset token goes once it is used or expired.
    inTransaction(*db_, true, [&] {
        db_->query("DELETE FROM sign_in_failures WHERE at <= ?", {failuresUpTo});
        db_->query("DELETE FROM reset_tokens WHERE used <> 0 OR expires_at <= ?", {now});
        db_->query("DELETE FROM sessions WHERE last_used <= ?", {sessionsUpTo});
    });
}

std::int64_t Database::deleteAccount(const std::string& uid, std::int64_t now,
                                     const std::function<std::string(const std::string&)>& completeRequest) {
    // All the account's changes share one version: each document at users/<uid> or below is logged
    // and removed, the account's sessions, tokens and user row are removed, the ended path is
    // logged, and any deletion request is rewritten. The version is returned.
    const auto version = inTransaction(*db_, true, [&] {
        const std::int64_t version = nextVersion();
        const std::string root = "users/" + uid;
        // Paths below root sort between "root/" and "root0" ("0" follows "/").
        const auto rows = db_->query("SELECT path FROM documents WHERE path = ? OR (path >= ? AND path < ?)",
                                     {root, root + "/", root + "0"});
        for (const auto& row : rows) {
            db_->query("INSERT INTO changes (version, path) VALUES (?, ?)", {version, row[0]});
        }
        db_->query("DELETE FROM documents WHERE path = ? OR (path >= ? AND path < ?)",
                   {root, root + "/", root + "0"});
        db_->query("DELETE FROM sessions WHERE uid = ?", {uid});
        db_->query("DELETE FROM reset_tokens WHERE uid = ?", {uid});
        db_->query("DELETE FROM users WHERE uid = ?", {uid});
        db_->query("INSERT INTO changes (version, path) VALUES (?, ?)", {version, accountEndedPath(uid)});
        const std::string request = "deletion_requests/" + uid;
        const auto existing = db_->query("SELECT data FROM documents WHERE path = ?", {request});
        // The deletion request lies outside the removed range. It keeps its create_time, and
        // completeRequest rewrites its data, stamped with now and the deletion version.
        if (!existing.empty()) {
            db_->query("UPDATE documents SET data = ?, update_time = ?, version = ? WHERE path = ?",
                       {completeRequest(sqlText(existing[0][0])), now, version, request});
            db_->query("INSERT INTO changes (version, path) VALUES (?, ?)", {version, request});
        }
        db_->announceChanges();
        return version;
    });
    return version;
}

} // namespace tallowick::cloud
