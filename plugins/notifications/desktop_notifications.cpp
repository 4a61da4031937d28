#include "notifications/desktop_notifications.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <utility>

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QStringList>
#include <QTimeZone>
#include <QVariantMap>

#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorofuture.h>

#include "common/paths.h"
#include "common/private_files.h"
#include "notifications/recurrence.h"

namespace tallowick::plugins {

namespace {

using Repeat = platform::ScheduledNotification::Repeat;

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// The icon and the desktop entry installed under the program's id (data/), by
// which servers show the notes and group them as the program's.
const QString kAppId = QStringLiteral("app.tallowick.Tallowick");

// Every call is asynchronous; the timeout only bounds how long a task waits
// for a service that does not answer.
constexpr int kCallTimeoutMs = 2000;
// The timer runs on the monotonic clock, which stands still while the machine
// sleeps and ignores changes of the wall clock: waking at least this often
// keeps a note from showing long after its moment.
constexpr qint64 kLongestWaitMs = 10 * 60 * 1000;

QDBusMessage call(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

QString escapeMarkup(const QString& text) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&')
            escaped += u"&amp;";
        else if (c == u'<')
            escaped += u"&lt;";
        else if (c == u'>')
            escaped += u"&gt;";
        else
            escaped += c;
    }
    return escaped;
}

// The plan is rebuilt from the settings at every sync; this bound is far above
// the largest plan (about two hundred notes).
constexpr qint64 kMaxScheduleSize = 16 * 1024 * 1024;

QString writeSchedule(const QString& path, const QByteArray& data) {
    // The notes carry expense names and amounts: for the user's eyes only.
    if (const QString error = makePrivateFolder(QFileInfo(path).absolutePath()); !error.isEmpty())
        return error;
    return writeAtomically(path, data);
}

// A file that is not a schedule (or not a file) is kept aside as it was; the
// next write puts a new one in its place.
Schedule readSchedule(const QString& path, const QDateTime& now) {
    const StoredFile file = readStoredFile(path, kMaxScheduleSize);
    if (file.state == StoredFile::State::Read) {
        if (std::optional<Schedule> schedule = parseSchedule(file.bytes))
            return std::move(*schedule);
    }
    if (file.state == StoredFile::State::Read || file.state == StoredFile::State::Damaged)
        keepAside(path, now);
    return {};
}

// Servers that advertise "body-markup" read the body as markup.
QCoro::Task<bool> serverReadsMarkup(QDBusConnection bus) {
    const QDBusPendingCall pending = bus.asyncCall(call(QStringLiteral("GetCapabilities")), kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return false;
    co_return reply.arguments().constFirst().toStringList().contains(QStringLiteral("body-markup"));
}

// The server's id of the shown notification; none when it did not show it.
QCoro::Task<std::optional<uint>> notify(QDBusConnection bus, platform::ScheduledNotification note,
                                        bool markup) {
    QDBusMessage message = call(QStringLiteral("Notify"));
    message << QStringLiteral("Tallowick") << uint(0) << kAppId << note.title
            << (markup ? escapeMarkup(note.body) : note.body)
            << QStringList{kDefaultAction, QStringLiteral("Open")}
            << QVariantMap{{QStringLiteral("desktop-entry"), kAppId}} << int(-1);
    const QDBusPendingCall pending = bus.asyncCall(message, kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return std::nullopt;
    bool ok = false;
    const uint id = reply.arguments().constFirst().toUInt(&ok);
    if (!ok)
        co_return std::nullopt;
    co_return id;
}

} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QString scheduleFile, Clock clock)
    : bus_(std::move(bus)), file_(std::move(scheduleFile)), clock_(std::move(clock)),
      serverWatcher_(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    if (file_.isEmpty())
        file_ = QDir(dataDir()).filePath(QStringLiteral("notifications.json"));
    if (!clock_)
        clock_ = [] { return std::chrono::system_clock::now(); };
    // Held while the plugin lives, so that what interrupted writes left behind
    // can be removed: no other writer of this file is running then.
    if (makePrivateFolder(QFileInfo(file_).absolutePath()).isEmpty()) {
        lock_ = std::make_unique<QLockFile>(file_ + QStringLiteral(".lock"));
        lock_->setStaleLockTime(0);
        if (lock_->tryLock(0))
            removeLeftovers(file_, lock_->fileName());
    }
    schedule_ = readSchedule(file_, now());
    writer_.setMaxThreadCount(1);

    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { auto run = processDue(); });

    if (bus_.isConnected()) {
        // Naming the service makes Qt accept these signals only from the
        // current owner of the name, not from any client on the bus.
        bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                     SLOT(onActionInvoked(uint, QString)));
        bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                     SLOT(onNotificationClosed(uint, uint)));
        // A new server numbers its notifications afresh.
        connect(&serverWatcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { shown_.clear(); });
    }
}

DesktopNotifications::~DesktopNotifications() {
    writer_.waitForDone();
    // A change whose write had not started yet is still written.
    if (pending_) {
        const auto promise = std::move(pending_);
        promise->addResult(writeSchedule(file_, serializeSchedule(schedule_)));
        promise->finish();
    }
}

QCoro::Task<void> DesktopNotifications::initialize(std::function<void(QString payload)> onTap) {
    onTap_ = std::move(onTap);
    started_ = true;
    armTimer();
    co_return;
}

QCoro::Task<std::optional<QString>> DesktopNotifications::launchPayload() {
    co_return std::nullopt;
}

QCoro::Task<std::optional<bool>> DesktopNotifications::requestPermission(bool alert, bool sound) {
    Q_UNUSED(alert)
    Q_UNUSED(sound)
    if (!bus_.isConnected())
        co_return false;
    const QDBusPendingCall pending =
        bus_.asyncCall(call(QStringLiteral("GetServerInformation")), kCallTimeoutMs);
    const QDBusMessage reply = co_await pending;
    co_return reply.type() == QDBusMessage::ReplyMessage;
}

QCoro::Task<void> DesktopNotifications::cancelAll() {
    schedule_.clear();
    armTimer();
    co_await persist();
}

QCoro::Task<void> DesktopNotifications::schedule(platform::ScheduledNotification notification) {
    if (!notification.when.isValid())
        throw std::invalid_argument("a notification needs a valid moment");
    const QTimeZone zone = notification.when.timeZone();
    if (!zone.isValid())
        throw std::invalid_argument("a notification needs a known time zone");
    notification.when = notification.when.toTimeZone(zone);
    StoredNote stored{notification, notification.when};
    schedule_[notification.id] = std::move(stored);
    armTimer();
    co_await persist();
}

QCoro::Task<void> DesktopNotifications::processDue() {
    if (!started_)
        co_return;
    const QDateTime current = now();
    std::vector<const StoredNote*> due;
    for (const auto& entry : schedule_) {
        if (entry.second.due <= current)
            due.push_back(&entry.second);
    }
    std::sort(due.begin(), due.end(), [](const StoredNote* a, const StoredNote* b) {
        return a->due != b->due ? a->due < b->due : a->note.id < b->note.id;
    });
    std::vector<platform::ScheduledNotification> toShow;
    toShow.reserve(due.size());
    for (const StoredNote* stored : due)
        toShow.push_back(stored->note);
    // However many periods were missed, each note is shown once.
    for (const platform::ScheduledNotification& note : toShow) {
        const QDateTime next = nextOccurrence(note.when, note.repeat, current);
        if (next.isValid())
            schedule_[note.id].due = next;
        else
            schedule_.erase(note.id);
    }
    armTimer();
    if (toShow.empty())
        co_return;
    // Nobody waits for this write; one that fails leaves the old file, so a
    // later start shows these notes again.
    planChanged();
    if (!bus_.isConnected())
        co_return;

    const QPointer<DesktopNotifications> self(this);
    const QDBusConnection bus = bus_;
    const bool markup = co_await serverReadsMarkup(bus);
    for (platform::ScheduledNotification& note : toShow) {
        const std::optional<uint> id = co_await notify(bus, note, markup);
        if (!self)
            co_return;
        if (id)
            shown_[*id] = std::move(note.payload);
    }
}

void DesktopNotifications::onActionInvoked(uint id, const QString& actionKey) {
    if (actionKey != kDefaultAction || !onTap_)
        return;
    const auto it = shown_.find(id);
    if (it != shown_.end())
        onTap_(it->second);
}

void DesktopNotifications::onNotificationClosed(uint id, uint reason) {
    Q_UNUSED(reason)
    shown_.erase(id);
}

QDateTime DesktopNotifications::now() const {
    const auto sinceEpoch =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_().time_since_epoch());
    return QDateTime::fromMSecsSinceEpoch(sinceEpoch.count(), Qt::UTC);
}

void DesktopNotifications::armTimer() {
    if (!started_ || schedule_.empty()) {
        timer_.stop();
        return;
    }
    const auto earliest =
        std::min_element(schedule_.begin(), schedule_.end(),
                         [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
    const qint64 wait = std::clamp(now().msecsTo(earliest->second.due), qint64(0), kLongestWaitMs);
    timer_.start(std::chrono::milliseconds(wait));
}

QFuture<QString> DesktopNotifications::planChanged() {
    if (!pending_) {
        pending_ = std::make_shared<QPromise<QString>>();
        pending_->start();
    }
    // A re-plan cancels everything and schedules each note: one write once it has run.
    if (!writing_ && !writeQueued_) {
        writeQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                writeQueued_ = false;
                startWrite();
            },
            Qt::QueuedConnection);
    }
    return pending_->future();
}

void DesktopNotifications::startWrite() {
    if (writing_ || !pending_)
        return;
    writing_ = true;
    // The copy is cheap (shared texts); encoding it on the writer keeps a re-plan of
    // hundreds of notes off the UI thread.
    writer_.start([this, promise = std::move(pending_), path = file_, schedule = schedule_] {
        promise->addResult(writeSchedule(path, serializeSchedule(schedule)));
        promise->finish();
        // Changes made meanwhile go out in the next write. The destructor waits for
        // this thread, so the call reaches a living plugin or none.
        QMetaObject::invokeMethod(
            this,
            [this] {
                writing_ = false;
                startWrite();
            },
            Qt::QueuedConnection);
    });
}

QCoro::Task<void> DesktopNotifications::persist() {
    // Only locals after the wait: the plugin may be gone by then.
    const QFuture<QString> written = planChanged();
    const QString error = co_await written;
    if (!error.isEmpty())
        throw std::runtime_error("cannot write the notification schedule: " + error.toStdString());
}

} // namespace tallowick::plugins
