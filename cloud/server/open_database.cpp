#include "open_database.h"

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
        if (!QDir().mkpath(folder)) {
            throw StorageError("cannot create the folder " + folder.toStdString());
        }
        // A folder made here holds accounts: the service's user alone reads it.
        QFile::setPermissions(folder,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    return std::make_unique<Database>(std::make_unique<SqliteConnection>(path.toStdString()));
}

std::unique_ptr<PostgresConnection> openChangeFeed(const QString& url) {
    if (!isPostgres(url)) {
        return nullptr;
    }
    auto feed = std::make_unique<PostgresConnection>(url.toStdString());
    feed->listen();
    return feed;
}

} // namespace tallowick::cloud
