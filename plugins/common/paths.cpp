/*
 * Resolves the config and data folders from TALLOWICK_HOME, the XDG variables and the home folder,
 * in that order, through one shared lookup.
 */
#include "common/paths.h"

#include <QDir>

namespace tallowick::plugins {

namespace {

// Under TALLOWICK_HOME the sub name sits directly below it, e.g. /t/config, with no Tallowick
// level.
QString baseDir(const char* xdgVariable, const QString& fallbackBelowHome, const QString& homeSub) {
    const QString home = qEnvironmentVariable("TALLOWICK_HOME");
    if (!home.isEmpty())
        return QDir(home).filePath(homeSub);
    QString xdg = qEnvironmentVariable(xdgVariable);
    // Relative XDG paths are invalid and must be ignored.
    if (xdg.isEmpty() || QDir::isRelativePath(xdg))
        xdg = QDir::home().filePath(fallbackBelowHome);
    return QDir(xdg).filePath(QStringLiteral("Tallowick"));
}

} // namespace

QString configDir() {
    return baseDir("XDG_CONFIG_HOME", QStringLiteral(".config"), QStringLiteral("config"));
}

QString dataDir() {
    return baseDir("XDG_DATA_HOME", QStringLiteral(".local/share"), QStringLiteral("data"));
}

} // namespace tallowick::plugins
