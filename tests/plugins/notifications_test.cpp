#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "notif_bus.h"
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

const QTimeZone kParis("Europe/Paris");

QDateTime moment(const char* iso) {
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate);
}

QDateTime inParis(const char* iso) {
    return moment(iso).toTimeZone(kParis);
}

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

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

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
    for (const OccurrenceCase& c : cases) {
        const QTimeZone zone(c.zone);
        const QDateTime next =
            tallowick::plugins::nextOccurrence(moment(c.anchor).toTimeZone(zone), c.repeat, moment(c.after));
        EXPECT_EQ(next.toTimeZone(zone).toString(Qt::ISODate).toStdString(), c.expected)
            << c.anchor << " after " << c.after;
    }
    EXPECT_FALSE(tallowick::plugins::nextOccurrence(inParis("2026-03-28T08:00:00+01:00"), Repeat::None,
                                                    inParis("2026-03-28T08:00:00+01:00"))
                     .isValid());
}

TEST(NotifTimeZone, GivesTheZoneOfTzOrFails) {
    tallowick::test::ensureCoreApplication();
    const QByteArray saved = qgetenv("TZ");
    struct Case {
        const char* tz;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"Europe/Paris", QStringLiteral("Europe/Paris")},
        {":Asia/Tokyo", QStringLiteral("Asia/Tokyo")},
        {"Nowhere/Atlantis", std::nullopt},
    };
    tallowick::plugins::SystemTimeZone source;
    for (const Case& c : cases) {
        qputenv("TZ", c.tz);
        if (c.expected)
            EXPECT_EQ(runTask(source.localTimeZone()), *c.expected) << c.tz;
        else
            EXPECT_THROW(runTask(source.localTimeZone()), std::runtime_error) << c.tz;
    }
    qputenv("TZ", saved);
}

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

    void SetUp() override {
        ASSERT_TRUE(bus_->running()) << "dbus-daemon did not start";
        ASSERT_TRUE(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("data/notifications.json"));
        now_ = inParis("2026-03-20T12:00:00+01:00");
    }

    void TearDown() override {
        server_.reset();
        for (const QString& name : names_)
            QDBusConnection::disconnectFromBus(name);
    }

    QDBusConnection connection() {
        static int count = 0;
        const QString name = QStringLiteral("notif-test-%1").arg(++count);
        names_.push_back(name);
        return bus_->connect(name);
    }

    notiftest::NotificationServer& startServer(QStringList capabilities = {}) {
        server_.reset(); // it owns the service name
        server_ = std::make_unique<notiftest::NotificationServer>(connection(), std::move(capabilities));
        EXPECT_TRUE(server_->registered());
        return *server_;
    }

    std::unique_ptr<DesktopNotifications> plugin(std::optional<QDBusConnection> bus = std::nullopt) {
        auto made = std::make_unique<DesktopNotifications>(bus ? *bus : connection(), file_, clock());
        runTask(made->initialize([this](QString payload) { taps_.push_back(std::move(payload)); }));
        return made;
    }

    tallowick::Clock clock() {
        return [this] { return tallowick::TimePoint(std::chrono::milliseconds(now_.toMSecsSinceEpoch())); };
    }

    // Shows what is due at `at`; gives the summaries the server was asked to show.
    std::vector<QString> showAt(DesktopNotifications& p, const QDateTime& at) {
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
        EXPECT_EQ(runTask(noBus->requestPermission(true, true)), std::optional<bool>(false));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("notif-none"));

    auto p = plugin();
    EXPECT_EQ(runTask(p->requestPermission(true, true)), std::optional<bool>(false))
        << "bus without a server";
    startServer();
    EXPECT_EQ(runTask(p->requestPermission(true, true)), std::optional<bool>(true));
    EXPECT_EQ(runTask(p->launchPayload()), std::nullopt);
}

TEST_F(NotifDesktop, DueNoteIsShownOnceWithItsTexts) {
    auto& server = startServer();
    auto p = plugin();
    runTask(p->schedule(note(3, inParis("2026-03-20T18:00:00+01:00"), Repeat::None, QStringLiteral("Rent"),
                             QStringLiteral("Due tomorrow"))));

    EXPECT_TRUE(showAt(*p, inParis("2026-03-20T17:59:00+01:00")).empty());
    EXPECT_EQ(showAt(*p, inParis("2026-03-20T18:00:00+01:00")), std::vector<QString>{QStringLiteral("Rent")});
    ASSERT_EQ(server.shown().size(), 1u);
    const auto& shown = server.shown().front();
    EXPECT_EQ(shown.appName, QStringLiteral("Tallowick"));
    EXPECT_EQ(shown.body, QStringLiteral("Due tomorrow"));
    EXPECT_EQ(shown.replacesId, 0u);
    EXPECT_EQ(shown.actions.value(0), QStringLiteral("default"));
    EXPECT_EQ(shown.expireTimeout, -1);
    EXPECT_TRUE(showAt(*p, inParis("2026-03-21T18:00:00+01:00")).empty()) << "a one-shot note shows once";
}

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
        auto& server = startServer(c.capabilities);
        auto p = plugin();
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
    const uint first = server.shown()[0].id;
    const uint second = server.shown()[1].id;

    // Ignored: another action, a notification that is not ours, and a client
    // that does not own the service name sending the signal.
    server.click(second, QStringLiteral("dismiss"));
    server.click(second + 100);
    QDBusConnection impostorBus = connection();
    notiftest::NotificationServer impostor(impostorBus, {}, false);
    ASSERT_TRUE(impostor.registered());
    impostor.click(first);
    // A round trip on the impostor's connection puts its signal ahead of the next one.
    impostorBus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications"));

    server.click(second);
    ASSERT_TRUE(notiftest::waitUntil([&] { return !taps_.empty(); }));
    EXPECT_EQ(taps_, std::vector<QString>{QStringLiteral("/history")});

    // Cancelling the schedule closes nothing shown, and its taps still arrive.
    runTask(p->cancelAll());
    EXPECT_TRUE(server.closed().empty());
    server.click(first);
    ASSERT_TRUE(notiftest::waitUntil([&] { return taps_.size() == 2; }));
    EXPECT_EQ(taps_.back(), QStringLiteral("/add"));
}

TEST_F(NotifDesktop, RepeatingNotesAreReArmedOnTheirWallClockTime) {
    startServer();
    auto p = plugin();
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
        EXPECT_EQ(shown.size(), step.shown.size()) << step.at;
    }
}

TEST_F(NotifDesktop, ScheduleOutlivesThePlugin) {
    const QByteArray savedHome = qgetenv("TALLOWICK_HOME");
    qputenv("TALLOWICK_HOME", dir_.path().toUtf8());
    file_.clear(); // the default place under the data directory
    {
        auto p = plugin();
        runTask(
            p->schedule(note(1, inParis("2026-03-21T09:00:00+01:00"), Repeat::None, QStringLiteral("old"))));
        runTask(
            p->schedule(note(1, inParis("2026-03-21T09:00:00+01:00"), Repeat::None, QStringLiteral("once"))));
        runTask(p->schedule(
            note(2, inParis("2026-03-21T08:00:00+01:00"), Repeat::DailyAtTime, QStringLiteral("daily"))));
    }
    const QString stored = dir_.filePath(QStringLiteral("data/notifications.json"));
    EXPECT_TRUE(QFile::exists(stored));
    EXPECT_EQ(QFile::permissions(stored) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                             QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::Permissions())
        << "expense names stay private";

    startServer();
    {
        auto p = plugin();
        EXPECT_EQ(showAt(*p, inParis("2026-03-21T09:30:00+01:00")),
                  (std::vector<QString>{QStringLiteral("daily"), QStringLiteral("once")}));
    }
    {
        // What was shown is not shown again after a restart; the daily note waits for tomorrow.
        auto p = plugin();
        EXPECT_TRUE(showAt(*p, inParis("2026-03-21T10:00:00+01:00")).empty());
        EXPECT_EQ(showAt(*p, inParis("2026-03-22T08:00:00+01:00")),
                  std::vector<QString>{QStringLiteral("daily")});
    }
    qputenv("TALLOWICK_HOME", savedHome);
}

TEST_F(NotifDesktop, NoteDueAtStartIsShownByTheTimer) {
    {
        auto p = plugin();
        runTask(
            p->schedule(note(7, inParis("2026-03-20T13:00:00+01:00"), Repeat::None, QStringLiteral("late"))));
    }
    auto& server = startServer();
    now_ = inParis("2026-03-23T09:00:00+01:00");
    auto p = plugin();
    ASSERT_TRUE(notiftest::waitUntil([&] { return !server.shown().empty(); }));
    EXPECT_EQ(server.shown().front().summary, QStringLiteral("late"));
}

TEST_F(NotifDesktop, DamagedScheduleFileIsReplacedByTheNextSchedule) {
    const QByteArray valid = R"({"notes": [{"id": 5, "title": "kept", "body": "b",
        "when": "2026-03-20T13:00:00.000+01:00", "zone": "Europe/Paris", "repeat": "none",
        "channel": "reminders", "payload": "/", "due": "2026-03-20T13:00:00.000+01:00"}]})";
    struct Case {
        const char* name;
        QByteArray content;
        std::set<int> keptIds;
    };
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
        writeAll(file_, c.content);
        now_ = inParis("2026-03-20T12:00:00+01:00");
        auto p = plugin();
        runTask(p->schedule(note(9, inParis("2026-03-21T13:00:00+01:00"))));

        const auto stored = tallowick::plugins::parseSchedule(readAll(file_));
        ASSERT_TRUE(stored.has_value()) << c.name;
        std::set<int> ids;
        for (const auto& entry : *stored)
            ids.insert(entry.first);
        std::set<int> expected = c.keptIds;
        expected.insert(9);
        EXPECT_EQ(ids, expected) << c.name;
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
    showAt(*p, inParis("2026-03-20T13:30:00+01:00"));
    p.reset();
    QDBusConnection::disconnectFromBus(name);

    const auto stored = tallowick::plugins::parseSchedule(readAll(file_));
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 1u) << "the one-shot note's moment passed while there was no bus";
    EXPECT_EQ(stored->begin()->first, 2);
}

TEST_F(NotifDesktop, BadInputAndFailedWritesFail) {
    auto p = plugin();
    EXPECT_THROW(runTask(p->schedule(note(1, QDateTime()))), std::invalid_argument);

    // The data directory cannot be made: a file stands where it should be.
    writeAll(dir_.filePath(QStringLiteral("blocked")), "x");
    file_ = dir_.filePath(QStringLiteral("blocked/notifications.json"));
    auto blocked = plugin();
    EXPECT_THROW(runTask(blocked->schedule(note(1, inParis("2026-03-21T13:00:00+01:00")))),
                 std::runtime_error);
    EXPECT_THROW(runTask(blocked->cancelAll()), std::runtime_error);
}

} // namespace
