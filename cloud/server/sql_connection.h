#pragma once
// The one small interface behind which both storage engines sit. Statements use "?"
// for parameters; every value from outside travels as a bound parameter.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace tallowick::cloud {

using SqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
using SqlRow = std::vector<SqlValue>;

struct SqlStatement {
    std::string sql;
    std::vector<SqlValue> params;
};

// The engine failed (connection lost, disk full, a damaged file). The transaction
// was rolled back; nothing of it is kept.
class StorageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class SqlConnection {
  public:
    enum class Engine { Sqlite, Postgres };
    virtual ~SqlConnection() = default;
    virtual Engine engine() const = 0;
    // Runs one statement with bound parameters; returns its rows. Throws StorageError.
    virtual std::vector<SqlRow> query(const std::string& sql, const std::vector<SqlValue>& params = {}) = 0;
    // Runs statements in order, in one exchange with a server engine; the rows of each.
    virtual std::vector<std::vector<SqlRow>> queryAll(const std::vector<SqlStatement>& statements) {
        std::vector<std::vector<SqlRow>> rows;
        for (const auto& s : statements) {
            rows.push_back(query(s.sql, s.params));
        }
        return rows;
    }
    // A statement whose rows are not needed. In a transaction a server engine may
    // send it with the next statement or the commit, where its failure then shows.
    virtual void execute(const std::string& sql, const std::vector<SqlValue>& params = {}) {
        query(sql, params);
    }
    // A write transaction takes the engine's write lock at once (on PostgreSQL with
    // its first statement), so that commit versions are handed out in commit order.
    virtual void begin(bool write) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // A commit that wrote changes tells other processes (PostgreSQL NOTIFY right
    // after it; a failed notification fails nothing). Called inside the
    // transaction, or after it to tell at once. Nothing on SQLite.
    virtual void announceChanges() {}
};

inline std::int64_t sqlInt(const SqlValue& v) {
    return std::holds_alternative<std::int64_t>(v) ? std::get<std::int64_t>(v) : 0;
}
inline std::string sqlText(const SqlValue& v) {
    return std::holds_alternative<std::string>(v) ? std::get<std::string>(v) : std::string();
}
inline bool sqlNull(const SqlValue& v) {
    return std::holds_alternative<std::nullptr_t>(v);
}

// Runs a function in one transaction: commit on return, roll back on any exception.
template <typename F> auto inTransaction(SqlConnection& db, bool write, F&& f) {
    db.begin(write);
    try {
        if constexpr (std::is_void_v<decltype(f())>) {
            f();
            db.commit();
        } else {
            auto result = f();
            db.commit();
            return result;
        }
    } catch (...) {
        try {
            db.rollback();
        } catch (...) {
        }
        throw;
    }
}

} // namespace tallowick::cloud
