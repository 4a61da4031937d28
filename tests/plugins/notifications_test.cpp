/*
 * Tests the notification side of the program: the recurrence rule that picks a repeating note's
 * next moment, the detection of the system time zone, and the desktop notification plugin talking
 * over a private bus to a recording server. The NotifDesktop fixture owns one bus for the whole
 * suite, fresh connections and a schedule file per test, and a clock that reads now_, so a test
 * moves time by assigning now_ and then asking the plugin to show what is due. The last test
 * starts this same executable again as a plan writer process and kills it at random moments to
 * check the schedule file afterwards.
 */
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimeZone>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "notif_bus.h"
#include "notif_writer_child.h"
#include "notifications/desktop_notifications.h"
#include "notifications/recurrence.h"
#include "notifications/schedule_file.h"
#include "support/run_task.h"
#include "time_zone/system_time_zone.h"

namespace {

using tallowick::platform::ScheduledNotification;
using tallowick::plugins::DesktopNotifications;
using tallowick::test::runTask;
using Repeat = ScheduledNotification::Repeat;

// Zone used by inParis for most notes, so their repeats follow the Paris wall clock and its summer
// time changes.
const QTimeZone kParis("Europe/Paris");

// The offset written in the string fixes the instant; a malformed string gives an invalid
// QDateTime.
QDateTime moment(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

// Same instant as moment, but carried in the Paris zone, which is the zone a note made from it
// keeps.
QDateTime inParis(const char* iso) {
    return moment(iso).toTimeZone(kParis);
}

// Builds a note with the fixture's usual channel; title, body and payload only matter where a test
// checks them.
ScheduledNotification note(int id, QDateTime when, Repeat repeat = Repeat::None,
                           QString title = QStringLiteral("t"), QString body = QStringLiteral("b"),
                           QString payload = QStringLiteral("/")) {
    ScheduledNotification n;
    n.id = id;
    n.title = std::move(title);
    n.body = std::move(body);
    n.when = std::move(when);
    n.repeat = repeat;
    n.channel = QStringLiteral("reminders");
    n.payload = std::move(payload);
    return n;
}

// A file that cannot be opened reads as an empty array, so a missing schedule reaches
// parseSchedule as empty input.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are made first; a failed ASSERT here only returns from this helper, not from the
// calling test.
void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// One row of the recurrence table: nextOccurrence(anchor, repeat, after) must give expected.
struct OccurrenceCase {
    const char* anchor; // in Europe/Paris unless the zone says otherwise
    const char* zone;
    Repeat repeat;
    const char* after;
    const char* expected; // wall time and offset in the anchor's zone
};

TEST(NotifRecurrence, NextOccurrenceKeepsTheWallClockTimeInTheNotesZone) {
    const OccurrenceCase cases[] = {
        // Daily 08:00 across the spring change: 23 hours later, still 08:00.
        {"2026-03-28T08:00:00+01:00", "Europe/Paris", Repeat::DailyAtTime, "2026-03-28T08:00:00+01:00",
         "2026-03-29T08:00:00+02:00"},
        // Not yet due today: today.
        {"2026-03-28T08:00:00+01:00", "Europe/Paris", Repeat::DailyAtTime, "2026-03-28T07:59:00+01:00",
         "2026-03-28T08:00:00+01:00"},
        // Several days missed: the next one after now, not the first missed.
        {"2026-03-02T08:00:00+01:00", "Europe/Paris", Repeat::DailyAtTime, "2026-03-05T10:00:00+01:00",
         "2026-03-06T08:00:00+01:00"},
        // Autumn change: 25 hours later, still 08:00.
        {"2026-10-24T08:00:00+02:00", "Europe/Paris", Repeat::DailyAtTime, "2026-10-24T08:00:00+02:00",
         "2026-10-25T08:00:00+01:00"},
        // A time inside the spring gap moves past it by the gap's length, and back the next day.
        {"2026-03-28T02:30:00+01:00", "Europe/Paris", Repeat::DailyAtTime, "2026-03-28T02:30:00+01:00",
         "2026-03-29T03:30:00+02:00"},
        {"2026-03-28T02:30:00+01:00", "Europe/Paris", Repeat::DailyAtTime, "2026-03-29T03:30:00+02:00",
         "2026-03-30T02:30:00+02:00"},
        // "After" given in UTC: its day in the note's zone counts (00:45 in Paris on 2 June).
        {"2026-05-01T00:30:00+02:00", "Europe/Paris", Repeat::DailyAtTime, "2026-06-01T22:45:00Z",
         "2026-06-03T00:30:00+02:00"},
        // The note's own zone, not the system's.
        {"2026-03-07T08:00:00-05:00", "America/New_York", Repeat::DailyAtTime, "2026-03-07T08:00:00-05:00",
         "2026-03-08T08:00:00-04:00"},
        // Weekly Sunday 08:00 across the spring change.
        {"2026-03-22T08:00:00+01:00", "Europe/Paris", Repeat::WeeklyAtDayAndTime, "2026-03-22T08:00:00+01:00",
         "2026-03-29T08:00:00+02:00"},
        // Weekly from midweek: the coming Sunday.
        {"2026-03-22T18:00:00+01:00", "Europe/Paris", Repeat::WeeklyAtDayAndTime, "2026-03-25T12:00:00+01:00",
         "2026-03-29T18:00:00+02:00"},
        // Weekly on its own weekday after the time: a week later.
        {"2026-03-22T18:00:00+01:00", "Europe/Paris", Repeat::WeeklyAtDayAndTime, "2026-03-29T19:00:00+02:00",
         "2026-04-05T18:00:00+02:00"},
        // Weekly into the next year.
        {"2026-12-30T09:00:00+01:00", "Europe/Paris", Repeat::WeeklyAtDayAndTime, "2026-12-30T09:00:00+01:00",
         "2027-01-06T09:00:00+01:00"},
    };
    // The anchor is converted into its case's zone before the call, because that zone is what
    // decides the wall-clock time kept, while after keeps whatever offset it was written with.
    for (const OccurrenceCase& c : cases) {
        const QTimeZone zone(c.zone);
        const QDateTime next =
            tallowick::plugins::nextOccurrence(moment(c.anchor).toTimeZone(zone), c.repeat, moment(c.after));
        // The result is printed in the anchor's zone so that both wall time and offset are
        // compared, for example 08:00+01:00 daily becoming 08:00+02:00 the next day, 23 hours
        // later.
        EXPECT_EQ(next.toTimeZone(zone).toString(Qt::ISODate).toStdString(), c.expected)
            << c.anchor << " after " << c.after;
    }
    // A note that does not repeat has no next occurrence, which shows as an invalid QDateTime.
    EXPECT_FALSE(tallowick::plugins::nextOccurrence(inParis("2026-03-28T08:00:00+01:00"), Repeat::None,
                                                    inParis("2026-03-28T08:00:00+01:00"))
                     .isValid());
}

// Every form in which a system names its zone, Debian's default Etc/UTC included.
TEST(NotifTimeZone, GivesTheZoneOfTzOrOfTheLocaltimeFile) {
    tallowick::test::ensureCoreApplication();
    // The TZ value seen at the start is put back at the end of the test.
    const QByteArray saved = qgetenv("TZ");
    QTemporaryDir dir;
    const QString database = QStringLiteral("/usr/share/zoneinfo");
    const QString localtime = dir.filePath(QStringLiteral("localtime"));
    const QString timezone = dir.filePath(QStringLiteral("timezone"));
    // link makes a symbolic link named localtime pointing into the zone database, while copy puts
    // a plain copy of a zone file there.
    const auto link = [&](const QString& target) { QFile::link(target, localtime); };
    const auto copy = [&](const QString& source) { QFile::copy(source, localtime); };
    struct Case {
        const char* name;
        std::optional<QByteArray> tz; // none: TZ unset
        std::function<void()> prepare;
        std::optional<QString> expected; // none: the source fails
    };
    // TZ cases leave both files absent; the rest unset TZ and prepare localtime, and the last case
    // shows that the contents of the copied file count over the name written in the timezone file.
    const std::vector<Case> cases = {
        {"TZ Etc/UTC", "Etc/UTC", {}, QStringLiteral("Etc/UTC")},
        {"TZ UTC", "UTC", {}, QStringLiteral("UTC")},
        {"TZ Europe/Paris", "Europe/Paris", {}, QStringLiteral("Europe/Paris")},
        {"TZ :Europe/Paris", ":Europe/Paris", {}, QStringLiteral("Europe/Paris")},
        {"TZ :Asia/Tokyo", ":Asia/Tokyo", {}, QStringLiteral("Asia/Tokyo")},
        {"TZ a path", ":/usr/share/zoneinfo/Asia/Tokyo", {}, QStringLiteral("Asia/Tokyo")},
        {"TZ unknown", "Nowhere/Atlantis", {}, std::nullopt},
        {"link to Etc/UTC", std::nullopt, [&] { link(database + QStringLiteral("/Etc/UTC")); },
         QStringLiteral("Etc/UTC")},
        {"link to Europe/Paris", std::nullopt, [&] { link(database + QStringLiteral("/Europe/Paris")); },
         QStringLiteral("Europe/Paris")},
        {"copy of Europe/Paris", std::nullopt, [&] { copy(database + QStringLiteral("/Europe/Paris")); },
         QStringLiteral("Europe/Paris")},
        {"copy named by /etc/timezone", std::nullopt,
         [&] {
             copy(database + QStringLiteral("/Etc/UTC"));
             writeAll(timezone, "Etc/UTC\n");
         },
         QStringLiteral("Etc/UTC")},
        {"copy that /etc/timezone misnames", std::nullopt,
         [&] {
             copy(database + QStringLiteral("/Europe/Paris"));
             writeAll(timezone, "Asia/Tokyo\n");
         },
         QStringLiteral("Europe/Paris")},
    };
    // Both files are removed before each case so that nothing one case prepared is seen by the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(localtime);
        QFile::remove(timezone);
        if (c.prepare)
            c.prepare();
        if (c.tz)
            qputenv("TZ", *c.tz);
        else
            qunsetenv("TZ");
        // The source reads the given localtime path, timezone path and database folder in place of
        // the system's own.
        tallowick::plugins::SystemTimeZone source({localtime, timezone, database});
        if (c.expected) {
            EXPECT_EQ(runTask(source.localTimeZone()), *c.expected);
        } else {
            // A zone name the database does not know makes localTimeZone fail with runtime_error
            // rather than give a fallback.
            EXPECT_THROW(runTask(source.localTimeZone()), std::runtime_error);
        }
    }
    qputenv("TZ", saved);
}

// One dbus-daemon serves every test of the suite, while each test gets its own temporary folder,
// new bus connections and, when started, its own recording server.
class NotifDesktop : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tallowick::test::ensureCoreApplication();
        bus_ = new notiftest::PrivateBus;
    }
    static void TearDownTestSuite() {
        delete bus_;
        bus_ = nullptr;
    }

    // Each test's schedule lives under its own temporary folder, and the clock starts at noon in
    // Paris unless the test moves it.
    void SetUp() override {
        ASSERT_TRUE(bus_->running()) << "dbus-daemon did not start";
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("data/notifications.json"));
        now_ = inParis("2026-03-20T12:00:00+01:00");
    }

    // The server goes first, so it unregisters while its connection is still open, and then every
    // connection the test opened is dropped by name.
    void TearDown() override {
        server_.reset();
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
    }

    // Qt hands back an existing connection when a name is reused, so the counter, shared by all
    // tests, keeps each name and connection new.
    QDBusConnection connection() {
        static int count = 0;
        const QString name = QStringLiteral("notif-test-%1").arg(++count);
        names_.push_back(name);
        return bus_->connect(name);
    }

    // Without the reset the new server's claim on the service name would fail while the old server
    // still held it, and registered() would be false.
    notiftest::NotificationServer& startServer(QStringList capabilities = {}) {
        server_.reset(); // it owns the service name
        server_ = std::make_unique<notiftest::NotificationServer>(connection(), std::move(capabilities));
        EXPECT_TRUE(server_->registered());
        return *server_;
    }

    // Each plugin gets its own connection unless one is given, and initialize records every tapped
    // payload in taps_.
    std::unique_ptr<DesktopNotifications> plugin(std::optional<QDBusConnection> bus = std::nullopt) {
        auto made = std::make_unique<DesktopNotifications>(bus ? *bus : connection(), file_, clock());
        runTask(made->initialize([this](QString payload) { taps_.push_back(std::move(payload)); }));
        return made;
    }

    // The clock reads now_ each time it is called, so later assignments to now_ move the plugin's
    // time.
    tallowick::Clock clock() {
        return [this] { return tallowick::TimePoint(std::chrono::milliseconds(now_.toMSecsSinceEpoch())); };
    }

    // Shows what is due at `at`; gives the summaries the server was asked to show.
    std::vector<QString> showAt(DesktopNotifications& p, const QDateTime& at) {
        // now_ is set before processDue so the plugin sees at as the present; only summaries added
        // after the count taken here are returned, and nothing when no server runs.
        now_ = at;
        const size_t before = server_ ? server_->shown().size() : 0;
        runTask(p.processDue());
        std::vector<QString> titles;
        if (server_) {
            for (size_t i = before; i < server_->shown().size(); ++i)
                titles.push_back(server_->shown()[i].summary);
        }
        return titles;
    }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite, so it exists during every test
    // of the suite.
    static notiftest::PrivateBus* bus_;
    QTemporaryDir dir_;
    QString file_;
    QDateTime now_;
    std::vector<QString> names_;
    std::unique_ptr<notiftest::NotificationServer> server_;
    std::vector<QString> taps_;
};

notiftest::PrivateBus* NotifDesktop::bus_ = nullptr;

TEST_F(NotifDesktop, PermissionIsGrantedOnlyWhenAServiceAnswers) {
    {
        auto noBus = std::make_unique<DesktopNotifications>(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/notif-bus"),
                                          QStringLiteral("notif-none")),
            file_, clock());
        // A connection to a socket that does not exist can never reach a notification service, so
        // permission is refused.
        EXPECT_EQ(runTask(noBus->requestPermission(true, true)), std::optional<bool>(false));
    }
    // Drops the named connection so it is not kept after the plugin that used it ends.
    QDBusConnection::disconnectFromBus(QStringLiteral("notif-none"));

    auto p = plugin();
    // The bus itself answers, but no one owns the notification service yet, which still means no
    // permission.
    EXPECT_EQ(runTask(p->requestPermission(true, true)), std::optional<bool>(false))
        << "bus without a server";
    startServer();
    EXPECT_EQ(runTask(p->requestPermission(true, true)), std::optional<bool>(true));
    // No notification was clicked to start the program, so there is no launch payload.
    EXPECT_EQ(runTask(p->launchPayload()), std::nullopt);
}

TEST_F(NotifDesktop, DueNoteIsShownOnceWithItsTexts) {
    auto& server = startServer();
    auto p = plugin();
    runTask(p->schedule(note(3, inParis("2026-03-20T18:00:00+01:00"), Repeat::None, QStringLiteral("Rent"),
                             QStringLiteral("Due tomorrow"))));

    // One minute before the note's moment nothing is due.
    EXPECT_TRUE(showAt(*p, inParis("2026-03-20T17:59:00+01:00")).empty());
    EXPECT_EQ(showAt(*p, inParis("2026-03-20T18:00:00+01:00")), std::vector<QString>{QStringLiteral("Rent")});
    ASSERT_EQ(server.shown().size(), 1u);
    const auto& shown = server.shown().front();
    EXPECT_EQ(shown.appName, QStringLiteral("Tallowick"));
    EXPECT_EQ(shown.body, QStringLiteral("Due tomorrow"));
    EXPECT_EQ(shown.replacesId, 0u);
    EXPECT_EQ(shown.actions.value(0), QStringLiteral("default"));
    EXPECT_EQ(shown.expireTimeout, -1);
    // Servers show the program's icon and group the notes under its desktop entry.
    EXPECT_EQ(shown.appIcon, QStringLiteral("app.tallowick.Tallowick"));
    EXPECT_EQ(shown.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("app.tallowick.Tallowick"));
    // A day later the note is not shown again, because a one-shot note leaves the schedule once
    // shown.
    EXPECT_TRUE(showAt(*p, inParis("2026-03-21T18:00:00+01:00")).empty()) << "a one-shot note shows once";
}

// The summary always reaches the server verbatim; the body is escaped for &, < and > only when the
// server lists body-markup among its capabilities.
TEST_F(NotifDesktop, TextsStayPlainText) {
    struct Case {
        QStringList capabilities;
        QString expectedBody;
    };
    const QString title = QStringLiteral("Gym | <b>Pro</b>\nplan");
    const QString body = QStringLiteral("9 € & more <i>x</i> | a\nb");
    const Case cases[] = {
        {{QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")},
         QStringLiteral("9 € &amp; more &lt;i&gt;x&lt;/i&gt; | a\nb")},
        {{QStringLiteral("body"), QStringLiteral("actions")}, body},
    };
    for (const Case& c : cases) {
        // Each case starts a new server with its own capabilities and a new plugin that asks them
        // afresh.
        auto& server = startServer(c.capabilities);
        auto p = plugin();
        // The previous case's showAt left now_ at 13:00, so time is put back before the note is
        // scheduled for 13:00.
        now_ = inParis("2026-03-20T12:00:00+01:00");
        runTask(p->schedule(note(1, inParis("2026-03-20T13:00:00+01:00"), Repeat::None, title, body)));
        ASSERT_EQ(showAt(*p, inParis("2026-03-20T13:00:00+01:00")).size(), 1u);
        EXPECT_EQ(server.shown().front().summary, title);
        EXPECT_EQ(server.shown().front().body, c.expectedBody) << c.capabilities.join(u',').toStdString();
    }
}

TEST_F(NotifDesktop, ClickRoutesThePayloadOfOurNotification) {
    auto& server = startServer();
    auto p = plugin();
    runTask(p->schedule(note(1, inParis("2026-03-20T13:00:00+01:00"), Repeat::None, QStringLiteral("a"),
                             QStringLiteral("b"), QStringLiteral("/add"))));
    runTask(p->schedule(note(2, inParis("2026-03-20T13:00:00+01:00"), Repeat::None, QStringLiteral("c"),
                             QStringLiteral("d"), QStringLiteral("/history"))));
    ASSERT_EQ(showAt(*p, inParis("2026-03-20T13:00:00+01:00")).size(), 2u);
    // Server ids for the two notes, in the order they were shown.
    const uint first = server.shown()[0].id;
    const uint second = server.shown()[1].id;

    // Ignored: another action, a notification that is not ours, and a client
    // that does not own the service name sending the signal.
    server.click(second, QStringLiteral("dismiss"));
    // An id the server never gave out, so it matches no notification of the plugin.
    server.click(second + 100);
    QDBusConnection impostorBus = connection();
    // Exports the same object path on another connection without owning the service name, so its
    // click must be ignored.
    notiftest::NotificationServer impostor(impostorBus, {}, false);
    ASSERT_TRUE(impostor.registered());
    impostor.click(first);
    // A round trip on the impostor's connection puts its signal ahead of the next one.
    impostorBus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));

    server.click(second);
    // Signals travel over the bus, so the test spins the event loop until the tap arrives; only
    // the click on the second note may have counted.
    ASSERT_TRUE(notiftest::waitUntil([&] { return !taps_.empty(); }));
    EXPECT_EQ(taps_, std::vector<QString>{QStringLiteral("/history")});

    // Cancelling the schedule closes nothing shown, and its taps still arrive.
    runTask(p->cancelAll());
    EXPECT_TRUE(server.closed().empty());
    // A click on a note shown before the cancel is still routed to its payload.
    server.click(first);
    ASSERT_TRUE(notiftest::waitUntil([&] { return taps_.size() == 2; }));
    EXPECT_EQ(taps_.back(), QStringLiteral("/add"));
}

TEST_F(NotifDesktop, RepeatingNotesAreReArmedOnTheirWallClockTime) {
    startServer();
    auto p = plugin();
    // The clock starts weeks before both anchors, so neither note is due yet.
    now_ = inParis("2026-03-01T12:00:00+01:00");
    runTask(p->schedule(
        note(1, inParis("2026-03-28T08:00:00+01:00"), Repeat::DailyAtTime, QStringLiteral("daily"))));
    runTask(p->schedule(
        note(2, inParis("2026-03-22T08:00:00+01:00"), Repeat::WeeklyAtDayAndTime, QStringLiteral("weekly"))));

    const QString daily = QStringLiteral("daily");
    const QString weekly = QStringLiteral("weekly");
    struct Step {
        const char* at;
        std::set<QString> shown;
    };
    // At each moment the set of summaries shown must match; after four missed days the daily note
    // is shown once at noon and its next moment is 08:00 the day after, so 07:59 that day shows
    // nothing.
    const Step steps[] = {
        {"2026-03-22T08:00:00+01:00", {weekly}},
        {"2026-03-28T08:00:00+01:00", {daily}},
        // Summer time from 29 March: 08:00 stays 08:00 on the wall clock.
        {"2026-03-29T07:59:00+02:00", {}},
        {"2026-03-29T08:00:00+02:00", {daily, weekly}},
        // Four days asleep: shown once, not once per missed day.
        {"2026-04-02T12:00:00+02:00", {daily}},
        {"2026-04-03T07:59:00+02:00", {}},
        {"2026-04-05T08:00:00+02:00", {daily, weekly}},
    };
    for (const Step& step : steps) {
        const std::vector<QString> shown = showAt(*p, inParis(step.at));
        EXPECT_EQ(std::set<QString>(shown.begin(), shown.end()), step.shown) << step.at;
        // The size check catches a note shown twice in one call, which the set comparison above
        // would collapse.
        EXPECT_EQ(shown.size(), step.shown.size()) << step.at;
    }
}

TEST_F(NotifDesktop, ScheduleOutlivesThePlugin) {
    const QByteArray savedHome = qgetenv("TALLOWICK_HOME");
    // The environment variable is pointed at the test folder and put back at the end, so the
    // default schedule path lands there.
    qputenv("TALLOWICK_HOME", dir_.path().toUtf8());
    file_.clear(); // the default place under the data directory
    {
        auto p = plugin();
        runTask(
            p->schedule(note(1, inParis("2026-03-21T09:00:00+01:00"), Repeat::None, QStringLiteral("old"))));
        // Scheduling id 1 again replaces the first note, so the title "old" must never be shown.
        runTask(
            p->schedule(note(1, inParis("2026-03-21T09:00:00+01:00"), Repeat::None, QStringLiteral("once"))));
        runTask(p->schedule(
            note(2, inParis("2026-03-21T08:00:00+01:00"), Repeat::DailyAtTime, QStringLiteral("daily"))));
    }
    const QString stored = dir_.filePath(QStringLiteral("data/notifications.json"));
    EXPECT_TRUE(QFile::exists(stored));
    // After masking out owner and user read and write bits nothing may remain, so the file grants
    // no group or other access.
    EXPECT_EQ(QFile::permissions(stored) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions())
        << "expense names stay private";

    startServer();
    {
        auto p = plugin();
        // A new plugin reading the same file at 09:30 finds both notes due; the vector comparison
        // also fixes the order daily then once.
        EXPECT_EQ(showAt(*p, inParis("2026-03-21T09:30:00+01:00")),
                  (std::vector<QString>{QStringLiteral("daily"), QStringLiteral("once")}));
    }
    {
        // What was shown is not shown again after a restart; the daily note waits for tomorrow.
        auto p = plugin();
        // What the previous plugin showed was stored as done: the one-shot note is gone and the
        // daily one waits for its next 08:00.
        EXPECT_TRUE(showAt(*p, inParis("2026-03-21T10:00:00+01:00")).empty());
        EXPECT_EQ(showAt(*p, inParis("2026-03-22T08:00:00+01:00")),
                  std::vector<QString>{QStringLiteral("daily")});
    }
    qputenv("TALLOWICK_HOME", savedHome);
}

// The note is stored while no server runs; the next plugin starts after its moment and must show
// it through its own timer, without processDue being called.
TEST_F(NotifDesktop, NoteDueAtStartIsShownByTheTimer) {
    {
        auto p = plugin();
        runTask(
            p->schedule(note(7, inParis("2026-03-20T13:00:00+01:00"), Repeat::None, QStringLiteral("late"))));
    }
    auto& server = startServer();
    now_ = inParis("2026-03-23T09:00:00+01:00");
    auto p = plugin();
    // The event loop has to run so the plugin's timer can fire and its Notify call can reach the
    // server.
    ASSERT_TRUE(notiftest::waitUntil([&] { return !server.shown().empty(); }));
    EXPECT_EQ(server.shown().front().summary, QStringLiteral("late"));
}

TEST_F(NotifDesktop, DamagedScheduleFileIsReplacedByTheNextSchedule) {
    // A well-formed schedule holding a single past note with id 5, used as the start of the last
    // case.
    const QByteArray valid = R"({"notes": [{"id": 5, "title": "kept", "body": "b",
        "when": "2026-03-20T13:00:00.000+01:00", "zone": "Europe/Paris", "repeat": "none",
        "channel": "reminders", "payload": "/", "due": "2026-03-20T13:00:00.000+01:00"}]})";
    struct Case {
        const char* name;
        QByteArray content;
        std::set<int> keptIds;
    };
    // In the last case entry 6 names an unknown zone, entry 7 has a string id and the final
    // element is a plain number, so only entry 5 survives.
    const Case cases[] = {
        {"not json", QByteArray("{\"notes\": [{\"id\": 1,"), {}},
        {"binary", QByteArray("\x00\xff\xfe garbage", 11), {}},
        {"wrong shape", QByteArray("[1, 2, 3]"), {}},
        {"notes not a list", QByteArray("{\"notes\": 5}"), {}},
        {"one bad entry among good ones",
         QByteArray(valid).replace("]}", R"(, {"id": 6, "title": "x", "body": "b",
             "when": "2026-03-20T13:00:00.000+01:00", "zone": "Mars/Olympus", "repeat": "none",
             "channel": "reminders", "payload": "/", "due": "2026-03-20T13:00:00.000+01:00"},
             {"id": "7"}, 12]})"),
         {5}},
    };
    auto& server = startServer();
    for (const Case& c : cases) {
        // The damaged content is in place before the plugin starts, and scheduling note 9 then
        // makes the plugin write the file anew.
        writeAll(file_, c.content);
        now_ = inParis("2026-03-20T12:00:00+01:00");
        auto p = plugin();
        runTask(p->schedule(note(9, inParis("2026-03-21T13:00:00+01:00"))));

        const auto stored = tallowick::plugins::parseSchedule(readAll(file_));
        ASSERT_TRUE(stored.has_value()) << c.name;
        std::set<int> ids;
        for (const auto& entry : *stored)
            ids.insert(entry.first);
        // Expected ids are the case's kept ids plus the new note, for example {5, 9} in the last
        // case.
        std::set<int> expected = c.keptIds;
        expected.insert(9);
        EXPECT_EQ(ids, expected) << c.name;
        // A restarted plugin on the rewritten file at a time when every kept note is due shows
        // exactly one note per expected id, here two for the last case.
        p.reset();
        // Nothing of the damaged entries is shown.
        const size_t before = server.shown().size();
        auto restarted = plugin();
        showAt(*restarted, inParis("2026-03-22T13:00:00+01:00"));
        EXPECT_EQ(server.shown().size() - before, expected.size()) << c.name;
    }
}

TEST_F(NotifDesktop, WithoutABusSchedulingStillWorks) {
    const QString name = QStringLiteral("notif-nobus");
    auto p = plugin(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/notif-bus"), name));
    runTask(p->schedule(note(1, inParis("2026-03-20T13:00:00+01:00"))));
    runTask(p->schedule(note(2, inParis("2026-03-20T14:00:00+01:00"), Repeat::DailyAtTime)));
    // Processing at 13:30 passes note 1's moment while no server can show it.
    showAt(*p, inParis("2026-03-20T13:30:00+01:00"));
    p.reset();
    QDBusConnection::disconnectFromBus(name);

    const auto stored = tallowick::plugins::parseSchedule(readAll(file_));
    ASSERT_TRUE(stored.has_value());
    // The one-shot note is gone from the file and only the daily note 2 is still stored.
    ASSERT_EQ(stored->size(), 1u) << "the one-shot note's moment passed while there was no bus";
    EXPECT_EQ(stored->begin()->first, 2);
}

// Changes share writes: a burst is written once, a change made while a write
// is queued or running goes out in the next one, and one whose write had not
// started when the plugin ends is written then. None is lost.
TEST_F(NotifDesktop, ChangesThatShareAWriteAllReachTheFile) {
    const QDateTime at = inParis("2026-03-21T13:00:00+01:00");
    struct Case {
        const char* name;
        // Runs between the first changes and the last one.
        std::function<void()> between;
        bool endPluginFirst; // the plugin ends before anything is awaited
    };
    // The cases differ only in what happens between the first three changes and the last two, and
    // in whether the plugin ends before any change is awaited.
    const Case cases[] = {
        {"one burst", [] {}, false},
        {"while the write is handed to the writer", [] { QCoreApplication::processEvents(); }, false},
        {"after the first write ended",
         [this] { ASSERT_TRUE(notiftest::waitUntil([this] { return QFile::exists(file_); })); }, false},
        {"the plugin ends before the write starts", [] {}, true},
    };
    for (const Case& c : cases) {
        // Removes the previous case's file, so the existence check of the third case only sees
        // this case's first write.
        QFile::remove(file_);
        auto p = plugin();
        // The changes are started as tasks and kept; they are only awaited after the case's own
        // step has run.
        std::vector<QCoro::Task<void>> steps;
        steps.push_back(p->cancelAll());
        steps.push_back(p->schedule(note(1, at, Repeat::None, QStringLiteral("replaced"))));
        steps.push_back(p->schedule(note(2, at, Repeat::None, QStringLiteral("two"))));
        c.between();
        steps.push_back(p->schedule(note(1, at, Repeat::None, QStringLiteral("one"))));
        steps.push_back(p->schedule(note(3, at.addDays(1), Repeat::None, QStringLiteral("three"))));
        // Ending the plugin here leaves the changes pending; they must still complete and reach
        // the file.
        if (c.endPluginFirst)
            p.reset();
        for (QCoro::Task<void>& step : steps)
            EXPECT_NO_THROW(runTask(std::move(step))) << c.name;
        const auto stored = tallowick::plugins::parseSchedule(readAll(file_));
        ASSERT_TRUE(stored.has_value()) << c.name;
        std::map<int, QString> titles;
        for (const auto& [id, entry] : *stored)
            titles[id] = entry.note.title;
        // Note 1's second schedule replaces its first, so "replaced" must not be in the file,
        // while every other change is.
        EXPECT_EQ(titles,
                  (std::map<int, QString>{
                      {1, QStringLiteral("one")}, {2, QStringLiteral("two")}, {3, QStringLiteral("three")}}))
            << c.name;
    }
}

TEST_F(NotifDesktop, BadInputAndFailedWritesFail) {
    auto p = plugin();
    // A note without a valid moment is refused with invalid_argument.
    EXPECT_THROW(runTask(p->schedule(note(1, QDateTime()))), std::invalid_argument);

    // The data directory cannot be made: a file stands where it should be.
    writeAll(dir_.filePath(QStringLiteral("blocked")), "x");
    file_ = dir_.filePath(QStringLiteral("blocked/notifications.json"));
    auto blocked = plugin();
    EXPECT_THROW(runTask(blocked->schedule(note(1, inParis("2026-03-21T13:00:00+01:00")))),
                 std::runtime_error);
    // Cancelling also has to write the file, so it fails the same way.
    EXPECT_THROW(runTask(blocked->cancelAll()), std::runtime_error);
}

// A link where the plan should be is kept aside, never written through.
TEST_F(NotifDesktop, LinkInPlaceOfThePlanIsKeptAsideAndNeverWrittenThrough) {
    const QString target = dir_.filePath(QStringLiteral("target.txt"));
    writeAll(target, "the user's own file");
    // The target gets read rights for group and others, so any change the plugin made to its
    // permissions would show.
    ASSERT_TRUE(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                  QFile::ReadOther));
    QDir().mkpath(QFileInfo(file_).absolutePath());
    // The schedule path itself is a symbolic link to the user's file.
    ASSERT_TRUE(QFile::link(target, file_));

    auto p = plugin();
    runTask(p->schedule(note(1, inParis("2026-03-21T13:00:00+01:00"))));
    p.reset();

    // The target keeps both its contents and its group and other read rights.
    EXPECT_EQ(readAll(target), "the user's own file");
    EXPECT_EQ(QFileInfo(target).permissions() & (QFile::ReadGroup | QFile::ReadOther),
              QFile::ReadGroup | QFile::ReadOther);
    // The schedule path now holds a real file the plugin wrote, parseable and not a link.
    const QFileInfo written(file_);
    EXPECT_FALSE(written.isSymLink());
    ASSERT_TRUE(tallowick::plugins::parseSchedule(readAll(file_)).has_value());
    EXPECT_EQ(written.permissions() & 0x0077, 0);
    // The old link has been moved aside under a damaged- name; the listing includes system entries
    // so the link is listed too.
    const QStringList aside =
        QDir(written.absolutePath())
            .entryList({QStringLiteral("notifications.json.damaged-*")}, QDir::AllEntries | QDir::System);
    ASSERT_EQ(aside.size(), 1);
    // Exactly one entry was moved aside, and it is the original link, still pointing at the user's
    // file.
    EXPECT_EQ(QFileInfo(written.absolutePath() + u'/' + aside.front()).symLinkTarget(), target);
}

TEST_F(NotifDesktop, UnreadablePlanIsKeptAsItWas) {
    const QByteArray damaged("{\"notes\": [{\"id\": 1,");
    writeAll(file_, damaged);
    // Starting and initializing the plugin is enough for the unreadable file to be moved aside.
    auto p = plugin();
    const QDir folder = QFileInfo(file_).absoluteDir();
    const QStringList aside = folder.entryList({QStringLiteral("notifications.json.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    // The entry kept aside holds exactly the bytes that were there before.
    EXPECT_EQ(readAll(folder.filePath(aside.front())), damaged);
}

TEST_F(NotifDesktop, DataFolderItCreatesIsForTheUserAlone) {
    // With this mask a folder would normally be made with group and other read and execute rights,
    // so a 0700 result comes from the plugin itself.
    const mode_t saved = ::umask(022);
    const QString home = dir_.filePath(QStringLiteral("home"));
    const QByteArray before = qgetenv("TALLOWICK_HOME");
    qputenv("TALLOWICK_HOME", home.toUtf8());
    {
        // Built without initialize and with an empty file path, so the schedule goes to the
        // default place under the variable's home.
        DesktopNotifications p(connection(), {}, clock());
        runTask(p.schedule(note(1, inParis("2026-03-21T13:00:00+01:00"))));
    }
    // Environment and mask are put back before the assertions below, since a failed ASSERT ends
    // the test early.
    if (before.isNull())
        qunsetenv("TALLOWICK_HOME");
    else
        qputenv("TALLOWICK_HOME", before);
    ::umask(saved);
    EXPECT_TRUE(QFile::exists(home + QStringLiteral("/data/notifications.json")));
    // Both the home folder and its data folder, each made by the plugin, must be open to the owner
    // alone.
    for (const QString& folder : {home, home + QStringLiteral("/data")}) {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
    }
}

// A plan writer on its own file, started and killed again and again.
class KilledPlanWriter {
  public:
    explicit KilledPlanWriter(const QString& file)
        : file_(file), environment_(QProcessEnvironment::systemEnvironment()) {
        // The variable names the file the child writes; all other variables come from the test's
        // own environment.
        environment_.insert(QString::fromLatin1(notiftest::planWriterFileVariable), file);
    }

    void start() {
        // A new process counts rounds from 1 again, so what the previous process reported must not
        // carry over.
        lastSaved_ = 0; // every writer counts its rounds from 1
        process_.setProcessEnvironment(environment_);
        // The child's error output goes straight to ours, while its standard output, where it
        // prints round numbers, is read here.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(process_.waitForStarted());
    }

    void killAfterAPlan(std::chrono::microseconds delay) {
        // Waits until at least one round has been reported, so the file has been written at least
        // once before the kill.
        while (takeLines() == 0)
            ASSERT_TRUE(process_.waitForReadyRead(20000)) << "the writer reported nothing";
        std::this_thread::sleep_for(delay);
        process_.kill();
    }

    // The file parses and holds the first notes of one plan; the next start
    // leaves nothing of the interrupted write behind.
    void check(QDBusConnection bus) {
        ASSERT_TRUE(process_.waitForFinished());
        // A normal exit here means the writer stopped on its own before the kill, as it does after
        // reporting an error.
        ASSERT_EQ(process_.exitStatus(), QProcess::CrashExit) << "the writer ended by itself";
        // Collects round numbers the child printed just before it was killed.
        takeLines();
        const QFileInfo info(file_);
        ASSERT_TRUE(info.isFile() && !info.isSymLink());
        const auto stored = tallowick::plugins::parseSchedule(readAll(file_));
        ASSERT_TRUE(stored.has_value()) << "the plan file was damaged";
        int expectedId = 0;
        std::optional<qint64> round;
        // Ids must run 0, 1, 2 without gaps, and the round is read from the second word of the
        // first title, for example 4 from "round 4 note 0 xxx".
        for (const auto& [id, entry] : *stored) {
            ASSERT_EQ(id, expectedId++);
            const qint64 r = entry.note.title.section(u' ', 1, 1).toLongLong();
            if (!round)
                round = r;
            // Every note must carry that same round, so notes from two plans can never be found
            // together in one file.
            ASSERT_EQ(entry.note.title, notiftest::planTitle(*round, id)) << "notes of two plans mixed";
        }
        if (round) {
            // A round the child reported as stored must not be missing, so the file may hold that
            // round or a later one, never an earlier one.
            ASSERT_GE(*round, lastSaved_);
        }

        // Starting a plugin on the file is expected to clear whatever the interrupted write left
        // behind.
        DesktopNotifications restarted(bus, file_);
        const QStringList left = info.absoluteDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                              QDir::Hidden | QDir::System);
        // Only the schedule and its lock file may remain in the folder.
        ASSERT_EQ(left, QStringList({info.fileName(), info.fileName() + QStringLiteral(".lock")}))
            << "an interrupted write left a file behind";
    }

  private:
    // Each complete line must be a round number; a line such as an error report fails the
    // expectation, and lastSaved_ keeps the highest round seen.
    int takeLines() {
        int lines = 0;
        while (process_.canReadLine()) {
            const QByteArray line = process_.readLine().trimmed();
            bool ok = false;
            const qint64 round = line.toLongLong(&ok);
            EXPECT_TRUE(ok) << line.toStdString();
            lastSaved_ = std::max(lastSaved_, round);
            ++lines;
        }
        return lines;
    }

    QString file_;
    QProcessEnvironment environment_;
    QProcess process_;
    qint64 lastSaved_ = 0;
};

// 100 kills at random moments of re-planning, five writers at a time.
TEST_F(NotifDesktop, KilledPlanWriterLeavesAParseablePlanAndNoLeftovers) {
    // The random delays come from a fresh seed each run, so the kill moments differ from run to
    // run.
    std::mt19937 random(std::random_device{}());
    // Delay between the first report and the kill, from 0 to 20 ms in microseconds.
    std::uniform_int_distribution<int> delay(0, 20000);
    // Each writer has its own folder, so five processes write side by side without sharing a file.
    std::vector<std::unique_ptr<KilledPlanWriter>> writers;
    for (int i = 0; i < 5; ++i)
        writers.push_back(std::make_unique<KilledPlanWriter>(
            dir_.filePath(QStringLiteral("plan%1/notifications.json").arg(i))));
    const QDBusConnection bus = connection();
    // In every run all five are started, then all killed, then all checked, so the writers overlap
    // in time; 20 runs give 100 kills.
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        for (auto& writer : writers)
            ASSERT_NO_FATAL_FAILURE(writer->start());
        for (auto& writer : writers)
            ASSERT_NO_FATAL_FAILURE(writer->killAfterAPlan(std::chrono::microseconds(delay(random))));
        for (auto& writer : writers)
            ASSERT_NO_FATAL_FAILURE(writer->check(bus));
    }
}

} // namespace
