#include "open_database.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>

#include "postgres_connection.h"
#include "sqlite_connection.h"

namespace tallowick::cloud {

namespace {
bool isPostgres(const QString& url) {
    return url.startsWith(QStringLiteral("postgresql://")) || url.startsWith(QStringLiteral("postgres://"));
}
} // namespace

void makePrivateFolder(const QString& folder) {
    const QByteArray name = QFile::encodeName(folder);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode) && (st.st_mode & 077) != 0) {
            ::chmod(name.constData(), st.st_mode & 0700);
        }
        return;
    }
    const QString parent = QFileInfo(folder).absolutePath();
    if ((!QFileInfo::exists(parent) && !QDir().mkpath(parent)) ||
        (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)) {
        throw StorageError("cannot create the folder " + folder.toStdString());
    }
}

std::unique_ptr<Database> openDatabase(const QString& url) {
    if (isPostgres(url)) {
        return std::make_unique<Database>(std::make_unique<PostgresConnection>(url.toStdString()));
    }
    const QString path = url.mid(QStringLiteral("sqlite:").size());
    if (path.isEmpty()) {
        throw StorageError("sqlite: needs a file path");
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder)) {
        makePrivateFolder(folder);
    }
    // The files hold addresses, password hashes and every document: the service's
    // user alone reads them, whatever the umask. A new file is made so before SQLite
    // opens it, and SQLite gives its -wal and -shm files the database file's mode.
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QByteArray name = file + suffix;
        struct stat st {};
        if (::stat(name.constData(), &st) == 0 && (st.st_mode & 077) != 0) {
            ::chmod(name.constData(), st.st_mode & 0700);
        }
    }
    return std::make_unique<Database>(std::make_unique<SqliteConnection>(path.toStdString()));
}

} // namespace tallowick::cloud
