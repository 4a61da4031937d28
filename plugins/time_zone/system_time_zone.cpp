/*
 * Finds the system's time zone as a zone database name. localTimeZone tries TZ first (a zone name,
 * or a path with an optional leading colon), then /etc/localtime, then Qt's own system zone id. A
 * file is named by where its link or path points inside a zoneinfo directory, or else by a
 * database file with identical bytes, with the /etc/timezone name checked first. Every name
 * returned has been checked to build a valid QTimeZone.
 */
#include "time_zone/system_time_zone.h"

#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

namespace tallowick::plugins {

namespace {

// Qt 6.4 answers isTimeZoneIdAvailable("Etc/UTC") with false although it builds
// that zone: building it is the only test that holds.
bool usable(const QString& id) {
    return !id.isEmpty() && QTimeZone(id.toUtf8()).isValid();
}

// An unreadable file gives empty bytes, which nameOfCopy treats as no match.
QByteArray contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Zone files are a few kilobytes; anything far larger is not one.
    return file.read(1 << 20);
}

// The database name of a path inside the zone database ("…/zoneinfo/Europe/Paris").
std::optional<QString> nameInDatabase(const QString& path) {
    const QString marker = QStringLiteral("/zoneinfo/");
    // lastIndexOf picks the innermost zoneinfo part. For ".../zoneinfo/posix/Europe/Paris" the id
    // becomes "posix/Europe/Paris" and then "Europe/Paris".
    const qsizetype at = path.lastIndexOf(marker);
    if (at < 0)
        return std::nullopt;
    QString id = path.mid(at + marker.size());
    for (const QString& prefix : {QStringLiteral("posix/"), QStringLiteral("right/")}) {
        if (id.startsWith(prefix))
            id = id.mid(prefix.size());
    }
    return usable(id) ? std::optional(id) : std::nullopt;
}

// The database file whose bytes are these, for a zone file that is a copy.
std::optional<QString> nameOfCopy(const QByteArray& bytes, const QString& database, const QString& hint) {
    if (bytes.isEmpty())
        return std::nullopt;
    // The hint is compared first, so the usual case avoids walking the whole database.
    if (usable(hint) && contents(QDir(database).filePath(hint)) == bytes)
        return hint;
    QStringList candidates;
    QDirIterator it(database, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.nextFileInfo());
        // A file of a different size cannot hold the same bytes, so only files of the same size
        // are read.
        if (info.size() != bytes.size())
            continue;
        const QString id = QDir(database).relativeFilePath(info.filePath());
        // Files under posix/ and right/, and the localtime and posixrules entries, are never
        // returned as names.
        if (id.startsWith(QStringLiteral("posix/")) || id.startsWith(QStringLiteral("right/")) ||
            id == u"localtime" || id == u"posixrules")
            continue;
        candidates << id;
    }
    candidates.sort(); // the same answer on every start
    for (const QString& id : candidates) {
        if (usable(id) && contents(QDir(database).filePath(id)) == bytes)
            return id;
    }
    return std::nullopt;
}

std::optional<QString> zoneOfFile(const QString& path, const QString& database, const QString& hint) {
    const QFileInfo info(path);
    // For a link, the link's own target is tried before its canonical path, so a link to an alias
    // yields the alias name.
    if (info.isSymLink()) {
        if (auto id = nameInDatabase(info.symLinkTarget()))
            return id;
        if (auto id = nameInDatabase(info.canonicalFilePath()))
            return id;
    }
    // A path that itself lies inside a zoneinfo directory is named by its position there.
    if (auto id = nameInDatabase(QFileInfo(path).absoluteFilePath()))
        return id;
    return nameOfCopy(contents(path), database, hint);
}

QString firstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Only the first line, at most 256 bytes, serves as the hint; a missing file gives an empty
    // hint, which usable rejects.
    return QString::fromUtf8(file.readLine(256)).trimmed();
}

} // namespace

QCoro::Task<QString> SystemTimeZone::localTimeZone() {
    QString tz = qEnvironmentVariable("TZ");
    if (!tz.isEmpty()) {
        // The leading colon of a TZ value is stripped before the value is read as a path or a
        // name.
        if (tz.startsWith(u':'))
            tz = tz.mid(1);
        if (tz.startsWith(u'/')) {
            if (auto id = zoneOfFile(tz, files_.database, {}))
                co_return *id;
        } else if (usable(tz)) {
            co_return tz;
        }
        // A TZ that is set but unusable fails here instead of falling back to /etc/localtime.
        throw std::runtime_error("the time zone of TZ (" + tz.toStdString() +
                                 ") is not in the zone database");
    }
    if (auto id = zoneOfFile(files_.localtime, files_.database, firstLine(files_.timezone)))
        co_return *id;
    const QString system = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    if (usable(system))
        co_return system;
    throw std::runtime_error("the system names no time zone of the zone database");
}

} // namespace tallowick::plugins
