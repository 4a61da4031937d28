#pragma once
// PostgreSQL 15 engine over libpq. Writes NOTIFY the channel "tallowick_changes"
// at commit; servers LISTEN on a second connection to hear each other.

#include <atomic>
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
    std::vector<std::vector<SqlRow>> queryAll(const std::vector<SqlStatement>& statements) override;
    void execute(const std::string& sql, const std::vector<SqlValue>& params = {}) override;
    void begin(bool write) override;
    void commit() override;
    void rollback() override;
    void announceChanges() override;

    // The server process serving this connection (it changes when the connection is
    // made again); safe to read from another thread.
    int backendPid() const { return backendPid_.load(); }
    const std::string& conninfo() const { return conninfo_; }

    // For the listening connection: start listening, the socket to watch, and
    // whether notifications arrived from a backend other than ignoredPid (consumes
    // them all).
    void listen();
    int socket() const;
    bool takeNotifications(int ignoredPid = 0);
    // False once the connection has broken (the database dropped it).
    bool connected() const;

  private:
    // Sends the held statements (BEGIN first when it is still to be sent) and then
    // these, as one pipeline; returns the rows of these. Throws StorageError for the
    // first that failed, except that a failure of the last is ignored when
    // lastMayFail.
    std::vector<std::vector<SqlRow>> exchange(const std::vector<SqlStatement>& statements,
                                              bool lastMayFail = false);
    // Drops what is held; makes the connection again when it broke (or when reset).
    void failed(bool reset = false);

    std::string conninfo_;
    pg_conn* conn_ = nullptr;
    bool inTransaction_ = false;
    // Held back to travel with the next statement: each round trip is a wake-up of
    // both processes, which costs most when the machine is busy.
    std::vector<SqlStatement> held_;
    bool beginHeld_ = false;
    bool announce_ = false;
    std::atomic<int> backendPid_{0};
};

} // namespace tallowick::cloud
