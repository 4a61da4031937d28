#pragma once
// How the program reads and writes its own files: folders only the user can
// enter, files replaced whole by a rename in their folder (never written
// through a link), reads that take only bounded regular files, and files that
// cannot be read kept aside as they were.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

namespace tallowick::plugins {

// Creates the folder and every missing folder above it with mode 0700.
// Gives an error text, empty on success (also when the folder exists).
QString makePrivateFolder(const QString& path);

struct StoredFile {
    enum class State {
        Missing,    // nothing there
        Read,       // bytes holds the whole file
        Damaged,    // a link, a FIFO, a device, or larger than the bound: never read
        Unreadable, // there, but it cannot be opened (a folder, no permission)
    };
    State state = State::Missing;
    QByteArray bytes;
    QString problem; // what is wrong, for Damaged and Unreadable; never the file's content
};

// Reads at most `maxSize` bytes, without following a link and without waiting
// on a FIFO.
StoredFile readStoredFile(const QString& path, qint64 maxSize);

// Renames the file (or the link) to "<path>.damaged-<UTC time of now>", with
// "-2", "-3"… when that name is taken, never replacing anything. Gives the new
// name, or an empty text when it could not be moved.
QString keepAside(const QString& path, const QDateTime& now);

// Writes the bytes to a new file (mode 0600) beside `path`, syncs it and renames
// it over `path`: the path then holds either its old or its new text whatever
// happens, and a link found there is replaced, not written through. Gives an
// error text, empty on success.
QString writeAtomically(const QString& path, QByteArrayView bytes);

// Removes the temporary files that writeAtomically left beside `path` when it
// was interrupted, if they were last changed before `newerFile` (the lock that
// keeps every other writer of `path` away; only call it while holding it).
void removeLeftovers(const QString& path, const QString& newerFile);

} // namespace tallowick::plugins
