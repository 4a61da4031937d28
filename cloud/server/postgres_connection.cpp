/*
 * Implements the PostgreSQL engine over libpq. Outside a transaction each statement is sent at
 * once. Inside one, begin holds BEGIN back, and execute holds its statements back as well. The
 * next query, queryAll or commit sends them all through exchange: a lone statement goes out
 * plainly, and several go out as one pipeline. When a statement fails, failed drops what is held,
 * and it makes the connection again only when the connection itself broke or the pipeline was left
 * half read.
 */
#include "postgres_connection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>

namespace tallowick::cloud {

namespace {

// Owns one PGresult and clears it on every path out of the scope, including throws.
struct Result {
    PGresult* r;
    ~Result() { PQclear(r); }
};

// "?" placeholders become $1, $2, ...; our statements hold no "?" elsewhere.
std::string numbered(const std::string& sql) {
    // Example: "a = ? AND b = ?" becomes "a = $1 AND b = $2", numbered from 1 in the order the
    // marks appear.
    std::string out;
    int n = 0;
    for (const char c : sql) {
        if (c == '?') {
            out += '$' + std::to_string(++n);
        } else {
            out += c;
        }
    }
    return out;
}

std::string errorOf(pg_conn* conn) {
    std::string message = PQerrorMessage(conn);
    // Strips the trailing newline and spaces that libpq messages carry, so they read cleanly
    // inside StorageError texts.
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

} // namespace

PostgresConnection::PostgresConnection(const std::string& conninfo) : conninfo_(conninfo) {
    conn_ = PQconnectdb(conninfo.c_str());
    // The handle is finished and nulled before the throw; the destructor never runs for a
    // constructor that threw.
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string message = errorOf(conn_);
        PQfinish(conn_);
        conn_ = nullptr;
        throw StorageError("cannot connect to PostgreSQL: " + message);
    }
    // Kept atomic so another thread can compare it with notification senders.
    backendPid_ = PQbackendPID(conn_);
    // Keeps server notices below warning level off this connection.
    query("SET client_min_messages TO warning");
}

PostgresConnection::~PostgresConnection() {
    PQfinish(conn_);
}

namespace {

std::vector<SqlRow> rowsOf(PGresult* result) {
    std::vector<SqlRow> rows;
    const int n = PQntuples(result);
    const int columns = PQnfields(result);
    rows.reserve(n);
    for (int r = 0; r < n; ++r) {
        SqlRow row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            // A NULL column becomes nullptr whatever its type is.
            if (PQgetisnull(result, r, c)) {
                row.emplace_back(nullptr);
                continue;
            }
            const Oid type = PQftype(result, c);
            const char* value = PQgetvalue(result, r, c);
            // int8, int4, int2
            if (type == 20 || type == 23 || type == 21) {
                // Results are in text format, so integers are parsed from decimal text. Every
                // other type, such as numeric, bool or timestamp, stays the server's text, taken
                // with its byte length.
                row.emplace_back(static_cast<std::int64_t>(std::strtoll(value, nullptr, 10)));
            } else {
                row.emplace_back(std::string(value, PQgetlength(result, r, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// Both statuses count as success: COMMAND_OK has no rows and TUPLES_OK has rows.
bool succeeded(PGresult* result, const SqlStatement& s) {
    const auto status = PQresultStatus(result);
    // COMMIT of a transaction that failed on the way answers ROLLBACK, as a success.
    return (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) &&
           !(s.sql == "COMMIT" && std::string(PQcmdStatus(result)) != "COMMIT");
}

// Sends one statement; false when the connection failed.
bool send(pg_conn* conn, const SqlStatement& s) {
    std::vector<std::string> texts(s.params.size());
    std::vector<const char*> values(s.params.size(), nullptr);
    for (std::size_t i = 0; i < s.params.size(); ++i) {
        // A nullptr parameter keeps its null value pointer, which libpq sends as SQL NULL.
        // Integers go as decimal text, and the server infers each type because no types are given.
        if (std::holds_alternative<std::int64_t>(s.params[i])) {
            texts[i] = std::to_string(std::get<std::int64_t>(s.params[i]));
            // texts outlives the send, so these pointers stay valid until PQsendQueryParams has
            // copied them.
            values[i] = texts[i].c_str();
        } else if (std::holds_alternative<std::string>(s.params[i])) {
            values[i] = std::get<std::string>(s.params[i]).c_str();
        }
    }
    const std::string text = numbered(s.sql);
    return PQsendQueryParams(conn, text.c_str(), static_cast<int>(s.params.size()), nullptr, values.data(),
                             nullptr, nullptr, 0) == 1;
}

} // namespace

void PostgresConnection::failed(bool reset) {
    // The held statements belong to a transaction that can no longer succeed, so they are dropped
    // rather than sent later.
    held_.clear();
    beginHeld_ = false;
    announce_ = false;
    // Without a reset, inTransaction_ stays true, so the caller's rollback sends ROLLBACK and ends
    // the server's aborted transaction. After PQreset the server transaction is gone, so the flag
    // is cleared and rollback does nothing.
    if (reset || PQstatus(conn_) != CONNECTION_OK) {
        PQreset(conn_);
        inTransaction_ = false;
        backendPid_ = PQbackendPID(conn_);
    }
}

std::vector<std::vector<SqlRow>> PostgresConnection::exchange(const std::vector<SqlStatement>& statements,
                                                              bool lastMayFail) {
    // Only results from index first onward are returned, so a caller gets one entry per statement
    // it passed, never entries for the held ones.
    const std::size_t first = held_.size();
    std::vector<SqlStatement> all = std::move(held_);
    held_.clear();
    beginHeld_ = false;
    all.insert(all.end(), statements.begin(), statements.end());
    std::vector<std::vector<SqlRow>> rows;
    if (all.size() == 1) {
        if (!send(conn_, all[0])) {
            const std::string message = errorOf(conn_);
            failed();
            throw StorageError(message);
        }
        Result result{PQgetResult(conn_)};
        // The end of this statement's results.
        while (PGresult* more = PQgetResult(conn_)) {
            PQclear(more);
        }
        if (!result.r || !succeeded(result.r, all[0])) {
            if (lastMayFail && PQstatus(conn_) == CONNECTION_OK) {
                // A failure the caller allowed yields one empty row set. Example: a lone COMMIT
                // followed by NOTIFY never takes this path, because there are two statements.
                return {{}};
            }
            std::string message = result.r ? PQresultErrorMessage(result.r) : std::string();
            if (message.empty()) {
                message = errorOf(conn_);
            }
            if (message.empty()) {
                message = "the transaction was rolled back";
            }
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
                message.pop_back();
            }
            failed();
            throw StorageError(message);
        }
        rows.push_back(rowsOf(result.r));
        return rows;
    }
    // One pipeline: the statements go out together and their results come back in
    // order; after a failure the server skips the rest up to the sync.
    std::string error;
    // Example: held [BEGIN, INSERT] and end [COMMIT, NOTIFY] give four statements with first = 2.
    // The rows of COMMIT and NOTIFY are returned, and a failed NOTIFY is ignored when lastMayFail.
    bool broken = PQenterPipelineMode(conn_) != 1;
    for (std::size_t i = 0; i < all.size() && !broken; ++i) {
        broken = !send(conn_, all[i]);
    }
    broken = broken || PQpipelineSync(conn_) != 1;
    for (std::size_t i = 0; i < all.size() && !broken; ++i) {
        Result result{PQgetResult(conn_)};
        if (!result.r) {
            broken = true;
            break;
        }
        // Each statement's results end with a null, which is read here before the next statement's
        // results.
        while (PGresult* more = PQgetResult(conn_)) {
            PQclear(more);
        }
        if (succeeded(result.r, all[i])) {
            if (i >= first) {
                rows.push_back(rowsOf(result.r));
            }
        } else if (error.empty() && !(lastMayFail && i + 1 == all.size())) {
            error = PQresultStatus(result.r) == PGRES_PIPELINE_ABORTED ? std::string("pipeline aborted")
                                                                       : PQresultErrorMessage(result.r);
            if (error.empty()) {
                error = "the transaction was rolled back";
            }
        }
    }
    if (!broken) {
        // The sync marker must be read before pipeline mode can be left.
        Result sync{PQgetResult(conn_)};
        broken = !sync.r || PQresultStatus(sync.r) != PGRES_PIPELINE_SYNC;
    }
    broken = broken || PQexitPipelineMode(conn_) != 1;
    if (broken) {
        const std::string message = errorOf(conn_);
        // A connection left in the middle of a pipeline is not used again as it is.
        failed(true);
        throw StorageError(message.empty() ? "the connection to PostgreSQL failed" : message);
    }
    if (!error.empty()) {
        while (!error.empty() && (error.back() == '\n' || error.back() == ' ')) {
            error.pop_back();
        }
        failed();
        throw StorageError(error);
    }
    return rows;
}

std::vector<SqlRow> PostgresConnection::query(const std::string& sql, const std::vector<SqlValue>& params) {
    // exchange returns exactly one entry for one statement unless it throws.
    return std::move(exchange({SqlStatement{sql, params}}).at(0));
}

std::vector<std::vector<SqlRow>> PostgresConnection::queryAll(const std::vector<SqlStatement>& statements) {
    if (statements.empty()) {
        // An empty batch is not sent, so any held statements wait for the next exchange.
        return {};
    }
    return exchange(statements);
}

void PostgresConnection::execute(const std::string& sql, const std::vector<SqlValue>& params) {
    if (inTransaction_) {
        // Its failure surfaces only when the batch is sent, at the next query or commit.
        held_.push_back(SqlStatement{sql, params});
    } else {
        query(sql, params);
    }
}

void PostgresConnection::begin(bool write) {
    // Reads see one snapshot, so a result and its version agree. Sent with the
    // transaction's first statement.
    held_.clear();
    // A write transaction uses the server's default isolation. A read transaction asks for a
    // repeatable-read, read-only snapshot.
    held_.push_back(SqlStatement{write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {}});
    beginHeld_ = true;
    announce_ = false;
    inTransaction_ = true;
}

void PostgresConnection::commit() {
    // Only BEGIN is held, so the server never saw the transaction and no round trip is made.
    if (beginHeld_ && held_.size() == 1) {
        // Nothing was sent: nothing to end.
        held_.clear();
        beginHeld_ = false;
        inTransaction_ = false;
        return;
    }
    std::vector<SqlStatement> end{SqlStatement{"COMMIT", {}}};
    const bool announce = announce_;
    if (announce) {
        // In a transaction of its own after the commit: a notification that fails
        // (its queue full) must not turn the commit back.
        end.push_back(SqlStatement{"NOTIFY tallowick_changes", {}});
    }
    // Any held statements travel ahead of COMMIT in the same pipeline.
    exchange(end, announce);
    announce_ = false;
    inTransaction_ = false;
}

void PostgresConnection::rollback() {
    if (!inTransaction_) {
        return;
    }
    inTransaction_ = false;
    // A transaction whose BEGIN was never sent has nothing on the server to roll back.
    const bool sent = !beginHeld_;
    held_.clear();
    beginHeld_ = false;
    announce_ = false;
    if (sent) {
        // inTransaction_ is already false, so this goes out at once instead of being held.
        query("ROLLBACK");
    }
}

void PostgresConnection::announceChanges() {
    if (inTransaction_) {
        announce_ = true;
        return;
    }
    try {
        query("NOTIFY tallowick_changes");
    } catch (const StorageError&) {
        // The other servers' timers find the change a little later.
    }
}

void PostgresConnection::listen() {
    query("LISTEN tallowick_changes");
}

int PostgresConnection::socket() const {
    return PQsocket(conn_);
}

bool PostgresConnection::connected() const {
    return PQstatus(conn_) == CONNECTION_OK;
}

bool PostgresConnection::takeNotifications(int ignoredPid) {
    // Reads whatever input has arrived without blocking, so the loop sees every notification
    // received so far.
    PQconsumeInput(conn_);
    bool any = false;
    while (PGnotify* n = PQnotifies(conn_)) {
        // Each notification is freed even after one match is found, so this call consumes them
        // all.
        any = any || n->be_pid != ignoredPid;
        PQfreemem(n);
    }
    return any;
}

} // namespace tallowick::cloud
