#pragma once
// SQLite engine: one file, WAL, synchronous=FULL.

#include <map>
#include <string>

#include "sql_connection.h"

struct sqlite3;
struct sqlite3_stmt;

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
    sqlite3_stmt* prepared(const std::string& sql);
    void close();
    sqlite3* db_ = nullptr;
    std::map<std::string, sqlite3_stmt*> statements_;
    std::string path_;
};

} // namespace tallowick::cloud
