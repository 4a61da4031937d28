/*
 * Implements the SQLite engine. The constructor opens or creates the file, proves it readable and
 * undamaged, and only then sets WAL journaling, full sync and foreign keys. Each statement text is
 * prepared once and cached. Each query binds parameters to the cached statement, steps it into
 * rows, and then leaves it reset through StatementUse.
 */
#include "sqlite_connection.h"

#include <sqlite3.h>

namespace tallowick::cloud {

namespace {

// Leaves a cached statement ready for its next use, however the step ended.
struct StatementUse {
    sqlite3_stmt* stmt;
    ~StatementUse() {
        // Reset and cleared bindings mean the next use starts fresh, even after a throw. Without
        // this, a parameter left unbound could keep the earlier value.
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

} // namespace

SqliteConnection::SqliteConnection(const std::string& path) : path_(path) {
    // NOMUTEX leaves this connection unserialized by SQLite, so it must be used from one thread at
    // a time.
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        // The handle is null only when SQLite could not allocate it; otherwise it carries the
        // error and must still be closed.
        const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StorageError("cannot open the database " + path + ": " + message);
    }
    // A locked database is retried for up to 10,000 ms before a step fails as busy.
    sqlite3_busy_timeout(db_, 10000);
    try {
        // Reading the header first makes a damaged or foreign file fail here, before
        // any pragma could try to change it.
        query("SELECT count(*) FROM sqlite_master");
        const auto check = query("PRAGMA quick_check");
        // quick_check answers a single "ok" row when it finds nothing wrong; anything else is
        // reported as damage.
        if (check.empty() || sqlText(check[0][0]) != "ok") {
            throw StorageError("the database " + path + " is damaged (" +
                               (check.empty() ? std::string("no answer") : sqlText(check[0][0])) + ")");
        }
        query("PRAGMA journal_mode=WAL");
        query("PRAGMA synchronous=FULL");
        query("PRAGMA foreign_keys=ON");
    } catch (const StorageError& e) {
        // The destructor will not run after this throw, so the cached statements and the handle
        // are released here.
        close();
        db_ = nullptr;
        const std::string what = e.what();
        if (what.find("damaged") != std::string::npos) {
            throw;
        }
        // Example: "file is not a database" becomes "the database PATH cannot be used: file is not
        // a database". Damage messages already name the path and pass through unchanged.
        throw StorageError("the database " + path + " cannot be used: " + what);
    }
}

SqliteConnection::~SqliteConnection() {
    close();
}

void SqliteConnection::close() {
    for (auto& [sql, stmt] : statements_) {
        sqlite3_finalize(stmt);
    }
    statements_.clear();
    sqlite3_close(db_);
}

sqlite3_stmt* SqliteConnection::prepared(const std::string& sql) {
    // The statements are a fixed set of texts, so the cache stays small.
    if (const auto it = statements_.find(sql); it != statements_.end()) {
        return it->second;
    }
    sqlite3_stmt* stmt = nullptr;
    // On failure the statement may be null; finalizing a null statement does nothing.
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        throw StorageError(sqlite3_errmsg(db_));
    }
    statements_.emplace(sql, stmt);
    return stmt;
}

std::vector<SqlRow> SqliteConnection::query(const std::string& sql, const std::vector<SqlValue>& params) {
    StatementUse s{prepared(sql)};
    for (std::size_t i = 0; i < params.size(); ++i) {
        const int index = static_cast<int>(i + 1);
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(params[i])) {
            rc = sqlite3_bind_null(s.stmt, index);
        } else if (std::holds_alternative<std::int64_t>(params[i])) {
            rc = sqlite3_bind_int64(s.stmt, index, std::get<std::int64_t>(params[i]));
        } else {
            const auto& text = std::get<std::string>(params[i]);
            // SQLITE_TRANSIENT makes SQLite copy the text, so params may go away right after the
            // bind.
            rc = sqlite3_bind_text(s.stmt, index, text.data(), static_cast<int>(text.size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) {
            throw StorageError(sqlite3_errmsg(db_));
        }
    }
    std::vector<SqlRow> rows;
    while (true) {
        const int rc = sqlite3_step(s.stmt);
        if (rc == SQLITE_DONE) {
            break;
        }
        if (rc != SQLITE_ROW) {
            throw StorageError(sqlite3_errmsg(db_));
        }
        const int columns = sqlite3_column_count(s.stmt);
        SqlRow row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            switch (sqlite3_column_type(s.stmt, c)) {
            case SQLITE_NULL:
                row.emplace_back(nullptr);
                break;
            case SQLITE_INTEGER:
                row.emplace_back(static_cast<std::int64_t>(sqlite3_column_int64(s.stmt, c)));
                break;
            // Floats and blobs become text here, as SQLite's text form of the value. A null text
            // pointer, as for an empty blob, becomes an empty string.
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.stmt, c));
                row.emplace_back(std::string(text ? text : "", sqlite3_column_bytes(s.stmt, c)));
            }
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void SqliteConnection::begin(bool write) {
    // IMMEDIATE takes the write lock at BEGIN rather than at the first write.
    query(write ? "BEGIN IMMEDIATE" : "BEGIN");
}
void SqliteConnection::commit() {
    query("COMMIT");
}
void SqliteConnection::rollback() {
    // Autocommit mode means no transaction is open, for example after an error ended it, so
    // ROLLBACK is skipped.
    if (!sqlite3_get_autocommit(db_)) {
        query("ROLLBACK");
    }
}

} // namespace tallowick::cloud
