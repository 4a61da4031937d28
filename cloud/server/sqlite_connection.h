#pragma once
// SQLite engine: one file, WAL, synchronous=FULL.

#include <string>

#include "sql_connection.h"

struct sqlite3;

namespace tallowick::cloud {

class SqliteConnection : public SqlConnection {
  public:
    // Opens or creates the file. Throws StorageError with a clear message when the
    // file is damaged or not a database; the file is then left as it is.
    explicit SqliteConnection(const std::string& path);
    ~SqliteConnection() override;
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    Engine engine() const override { return Engine::Sqlite; }
    std::vector<SqlRow> query(const std::string& sql, const std::vector<SqlValue>& params = {}) override;
    void begin(bool write) override;
    void commit() override;
    void rollback() override;

  private:
    sqlite3* db_ = nullptr;
    std::string path_;
};

} // namespace tallowick::cloud
