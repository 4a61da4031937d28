#pragma once
// Opens the engine that a database URL names.

#include <memory>

#include <QString>

#include "database.h"

namespace tallowick::cloud {

// Makes the folder (and its parents) with room for its owner alone, or takes the
// others' rights away from one that exists. Throws StorageError.
void makePrivateFolder(const QString& folder);
// Throws StorageError with a clear message (a damaged SQLite file is left as it is).
std::unique_ptr<Database> openDatabase(const QString& url);

} // namespace tallowick::cloud
