#pragma once
// The operator's side of support messages, deletion requests and accounts.

#include <QStringList>
#include <QTextStream>

#include "clock.h"
#include "database.h"

namespace tallowick::cloud {

// Returns the process status; prints results to out and problems to err.
int runAdmin(Database& db, const Clock& clock, const QStringList& command, QTextStream& out,
             QTextStream& err);

} // namespace tallowick::cloud
