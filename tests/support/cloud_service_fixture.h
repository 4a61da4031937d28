#pragma once
// Starts the built `tallowick-cloud` for a test: a free loopback port, a temporary
// data folder with its own database, cheap password hashes, and a mail command
// that writes each message to a file of its own. Stops it when it ends.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

class CloudServiceFixture {
  public:
    struct Options {
        // Empty: SQLite in the data folder. Otherwise a postgresql:// URL.
        QString database;
        // libsodium's minimum Argon2id limits (fast); false uses the real ones.
        bool cheapHashes = true;
        QStringList extraArguments;
        // 0: a free one. A service started again on its old port is found by its clients.
        quint16 port = 0;
    };

    CloudServiceFixture();
    ~CloudServiceFixture();
    CloudServiceFixture(const CloudServiceFixture&) = delete;
    CloudServiceFixture& operator=(const CloudServiceFixture&) = delete;

    // Starts the service and waits until /healthz answers. False (see errorString)
    // when it does not start within 15 s. May be called again after stop() or
    // kill(): the data folder and database stay.
    bool start(const Options& options);
    bool start();
    // SIGTERM, then waits for the process to end.
    void stop();
    // SIGKILL, no clean-up by the service.
    void kill();
    bool running() const;

    QUrl wsUrl() const;   // ws://127.0.0.1:PORT/v1/ws
    QUrl httpUrl() const; // http://127.0.0.1:PORT
    quint16 port() const { return port_; }
    QString dataDir() const;
    QString databaseUrl() const;
    QString errorString() const { return error_; }
    // What the service wrote to its standard error so far.
    QString serviceOutput();

    // The messages handed to the mail command, oldest first.
    QStringList mails() const;
    // The reset link of the newest message, or empty.
    QString lastResetLink() const;

    struct AdminResult {
        int exitCode = -1;
        QString out;
        QString err;
    };
    // Runs `tallowick-cloud admin ARGS --database <this service's database>`.
    AdminResult admin(const QStringList& arguments) const;

    // The path of the program under test.
    static QString binary();

  private:
    QTemporaryDir dir_;
    std::unique_ptr<QProcess> process_;
    Options options_;
    quint16 port_ = 0;
    QString error_;
    QByteArray output_;
};
