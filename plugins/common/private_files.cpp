/*
 * Gives the program's file primitives on POSIX calls: making 0700 folders, reading a bounded
 * regular file without following links or blocking on FIFOs, renaming a bad file aside without
 * replacing anything, replacing a file through a synced temporary and a rename, and sweeping
 * temporaries such a replacement left. writeAtomically and removeLeftovers share kTemporarySuffix:
 * the first makes names from it, the second recognizes them by length and characters.
 */
#include "common/private_files.h"

#include <cerrno>
#include <string>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tallowick::plugins {

namespace {

// The mkostemp template; sizeof counts the dot, six X and the terminating NUL, which is why
// removeLeftovers subtracts 2 to get six.
constexpr char kTemporarySuffix[] = ".XXXXXX";

QString systemError(int error) {
    return QString::fromStdString(std::error_code(error, std::generic_category()).message());
}

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Folds seconds and nanoseconds into one count so two modification times compare with a single <.
qint64 nanoseconds(const struct timespec& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

} // namespace

QString makePrivateFolder(const QString& path) {
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    // Walks up until a folder exists, prepending so creation runs top down: with /a present,
    // /a/b/c gives [/a/b, /a/b/c]. The parent == at test stops at the root.
    for (QString at = clean; !at.isEmpty() && !QFileInfo::exists(at);) {
        missing.prepend(at);
        const QString parent = QFileInfo(at).path();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString& folder : missing) {
        const QByteArray name = native(folder);
        // EEXIST is tolerated so a folder made meanwhile by someone else still passes; only
        // folders found missing are created and chmodded.
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("could not create the folder %1: %2").arg(folder, systemError(errno));
        // The umask may have taken more than the group's and others' rights.
        ::chmod(name.constData(), 0700);
    }
    // Catches a path that already exists as a file.
    if (!QFileInfo(clean).isDir())
        return QStringLiteral("%1 is not a folder").arg(clean);
    return {};
}

StoredFile readStoredFile(const QString& path, qint64 maxSize) {
    StoredFile result;
    // O_NOFOLLOW makes a link fail with ELOOP, reported as Damaged; O_NONBLOCK keeps the open of a
    // FIFO from waiting for a writer, and fstat below rejects it.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            result.state = StoredFile::State::Missing;
        } else if (error == ELOOP) {
            result.state = StoredFile::State::Damaged;
            result.problem = QStringLiteral("it is a link, not a file");
        } else {
            result.state = StoredFile::State::Unreadable;
            result.problem = systemError(error);
        }
        return result;
    }
    const auto done = [fd](StoredFile file) {
        ::close(fd);
        return file;
    };
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return done({StoredFile::State::Unreadable, {}, systemError(errno)});
    if (S_ISDIR(info.st_mode))
        return done({StoredFile::State::Unreadable, {}, QStringLiteral("it is a folder, not a file")});
    if (!S_ISREG(info.st_mode))
        return done({StoredFile::State::Damaged, {}, QStringLiteral("it is not a regular file")});
    const auto tooLarge = [maxSize] {
        return StoredFile{
            StoredFile::State::Damaged, {}, QStringLiteral("it is larger than %1 bytes").arg(maxSize)};
    };
    if (info.st_size > maxSize)
        return done(tooLarge());

    // The file may grow while it is read: never take more than the bound.
    QByteArray bytes(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        // The buffer starts one byte past st_size so a full buffer shows growth, then grows to
        // min(maxSize+1, 2*total+4096). With maxSize 65536 and a 100-byte file that grows: 101
        // bytes, then 4298, and once more than maxSize bytes are held the file is too large.
        if (total == bytes.size()) {
            if (total > maxSize)
                return done(tooLarge());
            bytes.resize(qsizetype(std::min<qint64>(maxSize + 1, total * 2 + 4096)));
        }
        const ssize_t n = ::read(fd, bytes.data() + total, size_t(bytes.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return done({StoredFile::State::Unreadable, {}, systemError(errno)});
        }
        if (n == 0)
            break;
        total += n;
    }
    if (total > maxSize)
        return done(tooLarge());
    bytes.truncate(qsizetype(total));
    return done({StoredFile::State::Read, std::move(bytes), {}});
}

QString keepAside(const QString& path, const QDateTime& now) {
    const QString base = QStringLiteral("%1.damaged-%2")
                             .arg(path, now.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")));
    QString aside = base;
    // At most 9999 names are tried; a name is used only when lstat finds nothing there, and a
    // failing rename ends the search with an empty text.
    for (int n = 2; n < 10000; ++n) {
        // rename() moves a link or a FIFO as it is; the name is checked first
        // so that nothing kept before is replaced.
        struct stat seen {};
        if (::lstat(native(aside).constData(), &seen) != 0 && errno == ENOENT) {
            if (::rename(native(path).constData(), native(aside).constData()) == 0)
                return aside;
            return {};
        }
        aside = QStringLiteral("%1-%2").arg(base).arg(n);
    }
    return {};
}

QString writeAtomically(const QString& path, QByteArrayView bytes) {
    const QString folder = QFileInfo(path).absolutePath();
    // The temporary sits beside path, in the same folder, so the final rename replaces path in one
    // step.
    QByteArray temporary = native(path) + kTemporarySuffix;
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return QStringLiteral("could not write %1: %2").arg(path, systemError(errno));

    // Every failure after mkostemp removes the temporary, so the old file at path is left as it
    // was.
    const auto fail = [&](int error) {
        ::unlink(temporary.constData());
        return QStringLiteral("could not write %1: %2").arg(path, systemError(error));
    };

    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return fail(error);
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    if (::close(fd) != 0)
        return fail(errno);
    if (::rename(temporary.constData(), native(path).constData()) != 0)
        return fail(errno);

    // Makes the rename itself durable; some file systems cannot sync a folder.
    const int dirFd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

void removeLeftovers(const QString& path, const QString& newerFile) {
    struct stat reference {};
    if (::stat(native(newerFile).constData(), &reference) != 0)
        return;
    // Only entries last changed before newerFile are removed; if newerFile cannot be stat'ed or
    // the folder cannot be opened, nothing is removed.
    const qint64 limit = nanoseconds(reference.st_mtim);
    const QFileInfo target(path);
    const QByteArray prefix = native(target.fileName()) + '.';
    const std::size_t suffixLength = sizeof(kTemporarySuffix) - 2; // the six X
    DIR* folder = ::opendir(native(target.absolutePath()).constData());
    if (folder == nullptr)
        return;
    const int folderFd = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        // A temporary's name is path's file name, a dot and exactly six characters:
        // settings.json.Ab3xZ9 matches, a .damaged-... name fails on length.
        if (name.size() != std::size_t(prefix.size()) + suffixLength || !name.starts_with(prefix.constData()))
            continue;
        bool temporaryName = true;
        for (std::size_t i = std::size_t(prefix.size()); i < name.size(); ++i) {
            const char c = name[i];
            temporaryName =
                temporaryName && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'));
        }
        struct stat info {};
        // AT_SYMLINK_NOFOLLOW makes a link with such a name read as a link, so it is skipped
        // rather than its target examined.
        if (!temporaryName || ::fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || nanoseconds(info.st_mtim) >= limit)
            continue;
        ::unlinkat(folderFd, name.c_str(), 0);
    }
    ::closedir(folder);
}

} // namespace tallowick::plugins
