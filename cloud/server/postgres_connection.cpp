#include "postgres_connection.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>

namespace tallowick::cloud {

namespace {

struct Result {
    PGresult* r;
    ~Result() { PQclear(r); }
};

// "?" placeholders become $1, $2, ...; our statements hold no "?" elsewhere.
std::string numbered(const std::string& sql) {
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
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

} // namespace

PostgresConnection::PostgresConnection(const std::string& conninfo) {
    conn_ = PQconnectdb(conninfo.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string message = errorOf(conn_);
        PQfinish(conn_);
        conn_ = nullptr;
        throw StorageError("cannot connect to PostgreSQL: " + message);
    }
    backendPid_ = PQbackendPID(conn_);
    query("SET client_min_messages TO warning");
}

PostgresConnection::~PostgresConnection() {
    PQfinish(conn_);
}

std::vector<SqlRow> PostgresConnection::query(const std::string& sql, const std::vector<SqlValue>& params) {
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (std::holds_alternative<std::int64_t>(params[i])) {
            texts[i] = std::to_string(std::get<std::int64_t>(params[i]));
            values[i] = texts[i].c_str();
        } else if (std::holds_alternative<std::string>(params[i])) {
            values[i] = std::get<std::string>(params[i]).c_str();
        }
    }
    const std::string text = numbered(sql);
    Result result{PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), nullptr, values.data(),
                               nullptr, nullptr, 0)};
    const auto status = PQresultStatus(result.r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        if (PQstatus(conn_) != CONNECTION_OK) {
            PQreset(conn_);
            inTransaction_ = false;
            backendPid_ = PQbackendPID(conn_);
        }
        throw StorageError(errorOf(conn_));
    }
    std::vector<SqlRow> rows;
    const int n = PQntuples(result.r);
    const int columns = PQnfields(result.r);
    rows.reserve(n);
    for (int r = 0; r < n; ++r) {
        SqlRow row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            if (PQgetisnull(result.r, r, c)) {
                row.emplace_back(nullptr);
                continue;
            }
            const Oid type = PQftype(result.r, c);
            const char* value = PQgetvalue(result.r, r, c);
            // int8, int4, int2
            if (type == 20 || type == 23 || type == 21) {
                row.emplace_back(static_cast<std::int64_t>(std::strtoll(value, nullptr, 10)));
            } else {
                row.emplace_back(std::string(value, PQgetlength(result.r, r, c)));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void PostgresConnection::begin(bool write) {
    // Reads see one snapshot, so a result and its version agree.
    query(write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    inTransaction_ = true;
}

void PostgresConnection::commit() {
    query("COMMIT");
    inTransaction_ = false;
}

void PostgresConnection::rollback() {
    if (inTransaction_) {
        inTransaction_ = false;
        query("ROLLBACK");
    }
}

void PostgresConnection::announceChanges() {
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

bool PostgresConnection::takeNotifications(int ignoredPid) {
    PQconsumeInput(conn_);
    bool any = false;
    while (PGnotify* n = PQnotifies(conn_)) {
        any = any || n->be_pid != ignoredPid;
        PQfreemem(n);
    }
    return any;
}

} // namespace tallowick::cloud
