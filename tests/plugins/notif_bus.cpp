/*
 * Runs a throwaway dbus-daemon whose configuration and socket live in a temporary folder, and
 * exports on it a notification server object that records every Notify and CloseNotification call
 * and can emit click signals on request. PrivateBus learns the bus address from the daemon's first
 * output line, and connect() opens named connections to that address, one of which is handed to
 * NotificationServer. waitUntil spins the event loop so that D-Bus calls and signals between the
 * code under test and the server are delivered while a test waits for a condition.
 */
#include "notif_bus.h"

#include <chrono>

#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

namespace notiftest {

namespace {

// Service name and object path the server registers under; the destructor unregisters the same
// ones.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

// Every early return below leaves address_ empty, which running() reports as a bus that did not
// start.
PrivateBus::PrivateBus() {
    if (!dir_.isValid())
        return;
    const QString config = dir_.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(
        QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
            .arg(dir_.path())
            .toUtf8());
    file.close();

    // --print-address makes the daemon write its address as one line on standard output, and
    // --nofork keeps it the very process that daemon_ tracks and later stops.
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--print-address"),
                          QStringLiteral("--nofork")});
    daemon_.setProcessChannelMode(QProcess::SeparateChannels);
    daemon_.start();
    if (!daemon_.waitForStarted(5000))
        return;
    QElapsedTimer elapsed;
    elapsed.start();
    // Polls for up to five seconds in 100 ms steps; if no line has arrived, readLine gives nothing
    // and address_ stays empty.
    while (!daemon_.canReadLine() && elapsed.elapsed() < 5000)
        daemon_.waitForReadyRead(100);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    if (daemon_.state() == QProcess::NotRunning)
        return;
    // Asks politely first and kills only if the daemon has not ended within three seconds.
    daemon_.terminate();
    if (!daemon_.waitForFinished(3000))
        daemon_.kill();
    daemon_.waitForFinished(3000);
}

QDBusConnection PrivateBus::connect(const QString& name) const {
    return QDBusConnection::connectToBus(address_, name);
}

NotificationServer::NotificationServer(QDBusConnection bus, QStringList capabilities, bool claimName)
    : bus_(std::move(bus)), capabilities_(std::move(capabilities)), claimName_(claimName) {
    // registered_ is true only if the object export succeeds and, when claimName_ is set, the
    // service name is taken too; a second claiming server started while another still owns the
    // name makes it false.
    registered_ = bus_.registerObject(kPath, this,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                  (!claimName_ || bus_.registerService(kService));
}

NotificationServer::~NotificationServer() {
    if (claimName_)
        bus_.unregisterService(kService);
    bus_.unregisterObject(kPath);
}

uint NotificationServer::Notify(const QString& appName, uint replacesId, const QString& appIcon,
                                const QString& summary, const QString& body, const QStringList& actions,
                                const QVariantMap& hints, int expireTimeout) {
    // Ids start at 1 and grow by one on each call; replacesId is only recorded and never makes an
    // id be reused.
    const uint id = nextId_++;
    shown_.push_back({id, appName, replacesId, appIcon, summary, body, actions, expireTimeout, hints});
    return id;
}

QStringList NotificationServer::GetCapabilities() {
    return capabilities_;
}

// Qt D-Bus sends the non-const reference parameters back to the caller as extra output arguments
// after the returned string.
QString NotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
    vendor = QStringLiteral("notif tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("notif test server");
}

void NotificationServer::CloseNotification(uint id) {
    closed_.push_back(id);
    Q_EMIT NotificationClosed(id, 3);
}

bool waitUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    // Once the single-shot guard fires it is no longer active, which ends the loop; its timer
    // event also wakes processEvents, which otherwise blocks until some event arrives.
    guard.start(std::chrono::seconds(10));
    while (!done() && guard.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

} // namespace notiftest
