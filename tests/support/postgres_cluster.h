#pragma once
// A private PostgreSQL 15 cluster for tests: initdb into a temporary folder, the
// server on a Unix socket in that folder (no TCP port), run as the postgres user
// when the tests run as root. Stopped when the test program ends. It runs without
// fsync unless TALLOWICK_POSTGRES_DURABLE=1 (benchmarks).

#include <QString>

class PostgresCluster {
  public:
    // The cluster of this test program, started on first use. Null when PostgreSQL
    // cannot start here (see lastError()).
    static PostgresCluster* shared();
    static QString lastError();

    // A new empty database; its postgresql:// URL.
    QString createDatabase();
    QString socketDir() const { return dir_; }
    // Stops the server (ending every connection) and starts it again with the same
    // options; false when it did not come back.
    bool restart();
    // Where the server binaries live.
    static QString binDir();

    ~PostgresCluster();

  private:
    PostgresCluster() = default;
    bool start(QString& error);
    QString dir_;
    bool running_ = false;
    int next_ = 0;
};
