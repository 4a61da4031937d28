/*
 * Starts one throwaway PostgreSQL server per test process and hands out fresh databases on it.
 * shared() tries start only once; on failure the reason is kept for lastError and every later
 * shared() returns null. start makes a temporary folder, runs initdb into its data subfolder, then
 * runs pg_ctl start with the Unix socket in that same folder. createDatabase and restart then
 * drive psql and pg_ctl through run, and the destructor stops the server and deletes the folder.
 */
#include "postgres_cluster.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace {

// Holds the reason the single start attempt failed; it stays empty after success.
QString error_;

bool asRoot() {
    return ::geteuid() == 0;
}

// Runs a PostgreSQL tool, as the postgres user when we are root.
bool run(const QString& tool, const QStringList& args, QString& output) {
    QProcess p;
    // Stderr is merged into stdout, so a tool's error message reaches output.
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString program = PostgresCluster::binDir() + QStringLiteral("/") + tool;
    // As root, runuser switches to the postgres user, because the server tools refuse to run as
    // root.
    if (asRoot()) {
        QStringList all = {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), program};
        all << args;
        p.start(QStringLiteral("runuser"), all);
    } else {
        p.start(program, args);
    }
    // A tool still running after two minutes is killed and reported as a failure, with output set
    // to timed out.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        output = QStringLiteral("timed out");
        return false;
    }
    output = QString::fromUtf8(p.readAll());
    // Success needs a normal exit with code 0; a crash or a nonzero code counts as failure, with
    // the tool's text left in output.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace

QString PostgresCluster::binDir() {
    return QStringLiteral("/usr/lib/postgresql/15/bin");
}

QString PostgresCluster::lastError() {
    return error_;
}

PostgresCluster* PostgresCluster::shared() {
    static std::unique_ptr<PostgresCluster> cluster;
    // tried makes the start one-shot: a failure is not retried on later calls.
    static bool tried = false;
    if (!tried) {
        tried = true;
        // The constructor is private, so make_unique cannot reach it here.
        auto c = std::unique_ptr<PostgresCluster>(new PostgresCluster());
        QString error;
        if (c->start(error)) {
            cluster = std::move(c);
        } else {
            error_ = error;
        }
    }
    return cluster.get();
}

bool PostgresCluster::start(QString& error) {
    if (!QFileInfo::exists(binDir() + QStringLiteral("/initdb"))) {
        error = QStringLiteral("PostgreSQL 15 is not installed (no ") + binDir() + QStringLiteral("/initdb)");
        return false;
    }
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the created folder's name.
    char pattern[] = "/tmp/tallowick-pg-XXXXXX";
    if (!::mkdtemp(pattern)) {
        error = QStringLiteral("cannot make a temporary folder");
        return false;
    }
    dir_ = QString::fromLocal8Bit(pattern);
    if (asRoot()) {
        const passwd* pg = ::getpwnam("postgres");
        // The folder must belong to postgres, because in this case every tool runs as that user.
        if (!pg || ::chown(pattern, pg->pw_uid, pg->pw_gid) != 0) {
            error = QStringLiteral("cannot hand the folder to the postgres user");
            return false;
        }
    }
    QString out;
    // Trust authentication for user tallowick lets connections in without a password, and
    // --no-sync skips flushing the new files.
    if (!run(QStringLiteral("initdb"),
             {QStringLiteral("-D"), dir_ + QStringLiteral("/data"), QStringLiteral("-A"),
              QStringLiteral("trust"), QStringLiteral("-U"), QStringLiteral("tallowick"),
              QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
              QStringLiteral("--no-sync")},
             out)) {
        error = QStringLiteral("initdb failed: ") + out;
        return false;
    }
    // fsync off: the tests kill the service, never the database, so nothing is lost.
    // Benchmarks set TALLOWICK_POSTGRES_DURABLE=1 to time commits that reach the disk.
    const bool durable = qEnvironmentVariableIntValue("TALLOWICK_POSTGRES_DURABLE") == 1;
    // An empty listen_addresses opens no TCP socket, and -k puts the Unix socket in the temporary
    // folder, which later serves as the host in URLs.
    const QString options =
        QStringLiteral("-k ") + dir_ + QStringLiteral(" -c listen_addresses='' -c fsync=") +
        (durable ? QStringLiteral("on") : QStringLiteral("off")) + QStringLiteral(" -c max_connections=200");
    if (!run(QStringLiteral("pg_ctl"),
             {QStringLiteral("-D"), dir_ + QStringLiteral("/data"), QStringLiteral("-o"), options,
              QStringLiteral("-l"), dir_ + QStringLiteral("/log"), QStringLiteral("-w"),
              QStringLiteral("start")},
             out)) {
        error = QStringLiteral("pg_ctl start failed: ") + out;
        return false;
    }
    // Only from here on is there a server for the destructor to stop; earlier failures leave just
    // the folder to delete.
    running_ = true;
    return true;
}

bool PostgresCluster::restart() {
    QString out;
    // Fast mode ends open connections, and -w makes run return only once the server is back or has
    // failed.
    return run(QStringLiteral("pg_ctl"),
               {QStringLiteral("-D"), dir_ + QStringLiteral("/data"), QStringLiteral("-l"),
                dir_ + QStringLiteral("/log"), QStringLiteral("-m"), QStringLiteral("fast"),
                QStringLiteral("-w"), QStringLiteral("restart")},
               out);
}

QString PostgresCluster::createDatabase() {
    // The process id plus a counter keeps names distinct; e.g. pid 4242 gives t4242_1, then
    // t4242_2.
    const QString name = QStringLiteral("t%1_%2").arg(::getpid()).arg(++next_);
    QString out;
    if (!run(QStringLiteral("psql"),
             {QStringLiteral("-h"), dir_, QStringLiteral("-U"), QStringLiteral("tallowick"),
              QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-q"), QStringLiteral("-c"),
              QStringLiteral("CREATE DATABASE ") + name},
             out)) {
        // An empty string tells the caller the database was not created.
        return {};
    }
    // The host parameter is the socket folder, so the connection goes over the Unix socket there.
    return QStringLiteral("postgresql:///") + name + QStringLiteral("?host=") + dir_ +
           QStringLiteral("&user=tallowick");
}

PostgresCluster::~PostgresCluster() {
    if (running_) {
        // The application object may be gone at exit: a plain command, not QProcess.
        const std::string prefix = asRoot() ? "runuser -u postgres -- " : "";
        const std::string command = prefix + binDir().toStdString() + "/pg_ctl -D " + dir_.toStdString() +
                                    "/data -m immediate -w stop >/dev/null 2>&1";
        // Immediate mode stops at once, without a checkpoint, and the exit code is ignored.
        [[maybe_unused]] const int rc = std::system(command.c_str());
    }
    // dir_ is set as soon as mkdtemp succeeds, so the folder is removed even when initdb or the
    // start failed.
    if (!dir_.isEmpty()) {
        const std::string command = "rm -rf '" + dir_.toStdString() + "'";
        [[maybe_unused]] const int rc = std::system(command.c_str());
    }
}
