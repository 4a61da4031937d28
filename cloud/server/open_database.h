#pragma once
// Opens the engine that a database URL names.

#include <memory>

#include <QString>

#include "database.h"

namespace tallowick::cloud {

class PostgresConnection;

// Throws StorageError with a clear message (a damaged SQLite file is left as it is).
std::unique_ptr<Database> openDatabase(const QString& url);
// A second connection for LISTEN, for a postgresql:// URL; none for SQLite.
std::unique_ptr<PostgresConnection> openChangeFeed(const QString& url);

} // namespace tallowick::cloud
