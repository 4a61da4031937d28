#pragma once
// One running program per home: each store rewrites its whole file from its
// own memory, so a second program on the same files would undo the first
// one's changes. The first start holds a lock in the home and listens on a
// local socket; a later start asks it to show its window and ends.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

namespace tallowick::host {

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    // Takes the lock "instance.lock" in `folder` (created, mode 0700, when
    // missing); a lock left by a process that is gone is taken over.
    explicit SingleInstance(const QString& folder);
    ~SingleInstance() override;

    // Another live program holds the lock of this home.
    bool otherIsRunning() const { return otherIsRunning_; }
    // Asks that program to bring its window to the front; false when it did
    // not answer within `timeoutMs`.
    bool showOther(int timeoutMs = 3000) const;
    // The lock's path and the process id that holds it (0 when unknown).
    QString lockPath() const { return lock_.fileName(); }
    qint64 otherProcess() const;

  Q_SIGNALS:
    // A later start asked for the window (it is also raised here).
    void showRequested();

  private:
    void onConnection();

    QString folder_;
    QLockFile lock_;
    QLocalServer server_;
    bool otherIsRunning_ = false;
};

// The name of the local socket of a home's running program.
QString instanceSocketName(const QString& folder);

} // namespace tallowick::host
