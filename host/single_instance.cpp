#include "single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocalSocket>
#include <QThread>
#include <QWindow>

#include "common/private_files.h"

namespace tallowick::host {

namespace {

const QByteArray kShow = "show\n";
const QByteArray kShown = "shown\n";

// A socket path has room for about a hundred bytes.
constexpr qsizetype kLongestSocketPath = 100;

void bringToFront() {
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (!window->isVisible())
            continue;
        if (window->windowStates() & Qt::WindowMinimized)
            window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->requestActivate();
    }
}

} // namespace

QString instanceSocketName(const QString& folder) {
    const QString path = QDir(folder).filePath(QStringLiteral("instance.socket"));
    if (QFile::encodeName(path).size() <= kLongestSocketPath)
        return path;
    // Too long for a socket path: a name of its own in the temporary folder.
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(QDir::cleanPath(folder)), QCryptographicHash::Sha256);
    return QStringLiteral("tallowick-") + QString::fromLatin1(hash.toHex().left(32));
}

SingleInstance::SingleInstance(const QString& folder)
    : folder_(QDir::cleanPath(QDir(folder).absolutePath())),
      lock_(QDir(folder_).filePath(QStringLiteral("instance.lock"))) {
    // When the folder cannot be made or locked, the store's own opening says why.
    if (!plugins::makePrivateFolder(folder_).isEmpty())
        return;
    lock_.setStaleLockTime(0); // only the lock of a process that is gone is taken over
    if (!lock_.tryLock(0)) {
        otherIsRunning_ = lock_.error() == QLockFile::LockFailedError;
        return;
    }
    const QString name = instanceSocketName(folder_);
    QLocalServer::removeServer(name); // left by a program that was killed
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::onConnection);
    server_.listen(name);
}

SingleInstance::~SingleInstance() {
    server_.close();
}

bool SingleInstance::showOther(int timeoutMs) const {
    // The other program may be starting: its socket comes right after its lock.
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(instanceSocketName(folder_));
        if (socket.waitForConnected(int(deadline.remainingTime()))) {
            socket.write(kShow);
            if (!socket.waitForBytesWritten(int(deadline.remainingTime())))
                return false;
            while (socket.bytesAvailable() < kShown.size() &&
                   socket.waitForReadyRead(int(deadline.remainingTime()))) {
            }
            return socket.readAll().startsWith(kShown);
        }
        QThread::msleep(50);
    }
    return false;
}

qint64 SingleInstance::otherProcess() const {
    qint64 pid = 0;
    QString host;
    QString application;
    return lock_.getLockInfo(&pid, &host, &application) ? pid : 0;
}

void SingleInstance::onConnection() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() > 64) {
                socket->abort();
                return;
            }
            if (!socket->canReadLine())
                return;
            if (socket->readLine() == kShow) {
                bringToFront();
                Q_EMIT showRequested();
                socket->write(kShown);
                socket->flush();
            }
            socket->disconnectFromServer();
        });
    }
}

} // namespace tallowick::host
