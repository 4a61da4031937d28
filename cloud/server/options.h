#pragma once
// Command line: flags with environment fallbacks (listed by --help), and the
// admin commands.

#include <optional>
#include <string>

#include <QStringList>

#include "server_settings.h"

namespace tallowick::cloud {

struct CommandLine {
    ServerSettings settings;
    bool help = false;
    QStringList admin; // after "admin": the command and its arguments
};

// Throws std::runtime_error with a message for people.
CommandLine parseCommandLine(const QStringList& arguments);
QString helpText();
// "sqlite:PATH" for the default (data dir/cloud.db), or what --database said.
QString databaseUrl(const ServerSettings& settings);

} // namespace tallowick::cloud
