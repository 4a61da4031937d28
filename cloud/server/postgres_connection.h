#pragma once
// PostgreSQL 15 engine over libpq. Writes NOTIFY the channel "tallowick_changes"
// at commit; servers LISTEN on a second connection to hear each other.

#include <string>

#include "sql_connection.h"

struct pg_conn;

namespace tallowick::cloud {

class PostgresConnection : public SqlConnection {
  public:
    // conninfo: a postgresql:// URI. Throws StorageError naming the problem (never
    // the password).
    explicit PostgresConnection(const std::string& conninfo);
    ~PostgresConnection() override;
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    Engine engine() const override { return Engine::Postgres; }
    std::vector<SqlRow> query(const std::string& sql, const std::vector<SqlValue>& params = {}) override;
    void begin(bool write) override;
    void commit() override;
    void rollback() override;
    void announceChanges() override;

    // For the listening connection: start listening, the socket to watch, and
    // whether notifications arrived (consumes them).
    void listen();
    int socket() const;
    bool takeNotifications();

  private:
    pg_conn* conn_ = nullptr;
    bool inTransaction_ = false;
};

} // namespace tallowick::cloud
