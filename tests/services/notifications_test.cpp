/*
 * Checks Notifications, which turns a plan of Notes given as local wall-clock times into
 * notifications scheduled on the platform's notification facility. The fixture installs a
 * FakeNotifications and a FakeTimeZone in the registry, seeds the facility with an old
 * notification 99, and gives the service a clock that reads the fixture's now. Tests call sync,
 * init and requestPermission through runTask, then read what the fake recorded: cancels, the
 * scheduled list in order with its times, repeats and fields, permission requests and whether the
 * start succeeded.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "services/notifications.h"
#include "support/fake_platform.h"
#include "support/run_task.h"

namespace tallowick {
namespace {

using platform::ScheduledNotification;
using test::runTask;

const QTimeZone paris("Europe/Paris");

// Builds a Paris wall-clock time; moment turns it into the instant the service's clock returns.
QDateTime inParis(int y, int m, int d, int h, int min) {
    return QDateTime(QDate(y, m, d), QTime(h, min), paris);
}

TimePoint moment(const QDateTime& t) {
    return TimePoint(std::chrono::milliseconds(t.toMSecsSinceEpoch()));
}

// A wall time carries no zone; the scheduled times come back placed in Paris.
LocalDateTime wall(int y, unsigned m, unsigned d, int h, int min) {
    LocalDateTime t;
    t.date = std::chrono::year(y) / std::chrono::month(m) / std::chrono::day(d);
    t.hour = h;
    t.minute = min;
    return t;
}

// Every note shares one channel and one route, so tests can check they reach the facility's
// channel and payload.
Note note(int id, LocalDateTime when, Note::Repeat repeat = Note::Repeat::None) {
    return Note{id,
                when,
                QStringLiteral("title %1").arg(id),
                QStringLiteral("body %1").arg(id),
                repeat,
                QStringLiteral("reminders"),
                QStringLiteral("/history")};
}

std::vector<int> ids(const std::vector<ScheduledNotification>& list) {
    std::vector<int> out;
    for (const auto& n : list) {
        out.push_back(n.id);
    }
    return out;
}

class NotificationService : public ::testing::Test {
  public:
    void SetUp() override {
        test::ensureCoreApplication();
        platform::registry().notifications = facility;
        platform::registry().timeZone = zone;
        // Left over from an earlier plan.
        facility->scheduled.push_back(
            ScheduledNotification{99, {}, {}, inParis(2026, 1, 1, 9, 0), {}, {}, {}});
    }

    void sync(std::vector<Note> notes) { runTask(service.sync(std::move(notes))); }

    test::ScopedRegistry keepRegistry;
    std::shared_ptr<test::FakeNotifications> facility = std::make_shared<test::FakeNotifications>();
    std::shared_ptr<test::FakeTimeZone> zone = std::make_shared<test::FakeTimeZone>();
    TimePoint now = moment(inParis(2026, 3, 10, 9, 0));
    // now is read on each call, so a test may move it before syncing.
    Notifications service{[this] { return now; }};
};

TEST_F(NotificationService, PassedMomentsAreDroppedOrMovedOnce) {
    using R = Note::Repeat;
    struct Case {
        Note note;
        std::optional<QDateTime> at; // none: not scheduled
        ScheduledNotification::Repeat repeat;
    };
    // Synced on Tuesday 10 March 2026 at 09:00.
    const std::vector<Case> cases = {
        {note(0, wall(2026, 3, 10, 8, 0)), std::nullopt, ScheduledNotification::Repeat::None},
        {note(1, wall(2026, 3, 10, 9, 0)), inParis(2026, 3, 10, 9, 0), ScheduledNotification::Repeat::None},
        {note(2, wall(2026, 3, 11, 10, 0)), inParis(2026, 3, 11, 10, 0), ScheduledNotification::Repeat::None},
        {note(1000, wall(2026, 3, 10, 8, 0), R::Weekly), inParis(2026, 3, 17, 8, 0),
         ScheduledNotification::Repeat::WeeklyAtDayAndTime},
        {note(1001, wall(2026, 3, 10, 8, 0), R::Daily), inParis(2026, 3, 11, 8, 0),
         ScheduledNotification::Repeat::DailyAtTime},
        // Moved once only, even when still in the past afterwards.
        {note(1002, wall(2026, 3, 1, 8, 0), R::Daily), inParis(2026, 3, 2, 8, 0),
         ScheduledNotification::Repeat::DailyAtTime},
        {note(1003, wall(2026, 3, 15, 18, 0), R::Weekly), inParis(2026, 3, 15, 18, 0),
         ScheduledNotification::Repeat::WeeklyAtDayAndTime},
        {note(3, wall(2026, 3, 12, 10, 0)), inParis(2026, 3, 12, 10, 0), ScheduledNotification::Repeat::None},
    };
    std::vector<Note> notes;
    for (const Case& c : cases) {
        notes.push_back(c.note);
    }
    // Against 09:00, a one-off note before it is dropped and one at 09:00 exactly is kept; a past
    // weekly note moves 7 days and a past daily one 1 day, only once each, and future notes stay
    // as given.
    sync(notes);

    // The sync cancels the whole earlier plan once, which removes 99, before scheduling.
    EXPECT_EQ(facility->cancelCalls, 1);
    std::vector<int> expectedIds;
    for (const Case& c : cases) {
        if (c.at) {
            expectedIds.push_back(c.note.id);
        }
    }
    // The scheduled list keeps the notes' order, less the dropped one.
    ASSERT_EQ(ids(facility->scheduled), expectedIds);
    std::size_t i = 0;
    for (const Case& c : cases) {
        if (!c.at) {
            continue;
        }
        SCOPED_TRACE(c.note.id);
        const ScheduledNotification& s = facility->scheduled[i++];
        EXPECT_EQ(s.when, *c.at) << s.when.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(s.when.timeZone(), paris);
        EXPECT_EQ(s.repeat, c.repeat);
        EXPECT_EQ(s.title, c.note.title);
        EXPECT_EQ(s.body, c.note.body);
        EXPECT_EQ(s.channel, c.note.channel);
        // The note's route goes out as the notification's payload.
        EXPECT_EQ(s.payload, c.note.route);
    }
}

TEST_F(NotificationService, EmptyPlanCancelsEverything) {
    sync({});
    EXPECT_EQ(facility->cancelCalls, 1);
    // An empty plan still cancels, so 99 is gone.
    EXPECT_TRUE(facility->scheduled.empty());
}

TEST_F(NotificationService, MovesAcrossSummerTimeKeepTheMomentOnTheTimeLine) {
    // Paris moves from +01:00 to +02:00 at 02:00 on Sunday 29 March 2026.
    now = moment(inParis(2026, 3, 29, 9, 30));
    sync({note(1, wall(2026, 3, 28, 10, 0), Note::Repeat::Daily),
          note(2, wall(2026, 3, 22, 10, 0), Note::Repeat::Weekly)});
    // At 09:30 on the 29th both notes are past: 10:00 on the 28th plus 24 hours and 10:00 on the
    // 22nd plus 7 days both land at 09:00 UTC, which in summer time reads 11:00, so the moves add
    // time on the timeline, not to the wall clock.
    ASSERT_EQ(ids(facility->scheduled), (std::vector<int>{1, 2}));
    for (const ScheduledNotification& s : facility->scheduled) {
        SCOPED_TRACE(s.id);
        EXPECT_EQ(s.when, inParis(2026, 3, 29, 11, 0));
        EXPECT_EQ(s.when.time(), QTime(11, 0));
    }
    EXPECT_EQ(inParis(2026, 3, 28, 10, 0).secsTo(facility->scheduled[0].when), 24 * 3600);
    EXPECT_EQ(inParis(2026, 3, 22, 10, 0).secsTo(facility->scheduled[1].when), 7 * 24 * 3600);
}

TEST_F(NotificationService, SkippedWallClockTimesStillGetAMoment) {
    now = moment(inParis(2026, 3, 28, 12, 0));
    // 02:30 does not exist on 29 March in Paris; it reads as 03:30 summer time.
    // An hour of 25 exists on no day.
    sync({note(1, wall(2026, 3, 29, 2, 30)), note(2, wall(2026, 3, 29, 25, 0)),
          note(3, wall(2026, 3, 30, 8, 0))});
    // A note whose wall time cannot be placed at all is dropped without stopping the rest.
    ASSERT_EQ(ids(facility->scheduled), (std::vector<int>{1, 3}));
    EXPECT_TRUE(facility->scheduled[0].when.isValid());
    EXPECT_EQ(facility->scheduled[0].when, inParis(2026, 3, 29, 3, 30));
}

TEST_F(NotificationService, FailureInTheMiddleKeepsTheEarlierNotes) {
    facility->failScheduleOfId = 2;
    sync({note(1, wall(2026, 3, 11, 10, 0)), note(2, wall(2026, 3, 12, 10, 0)),
          note(3, wall(2026, 3, 13, 10, 0))});
    // The failure on 2 stops the sync: 3 is never tried and 1 stays scheduled.
    EXPECT_EQ(ids(facility->scheduled), (std::vector<int>{1}));
    EXPECT_EQ(ids(facility->scheduleCalls), (std::vector<int>{1, 2}));

    facility->failScheduleOfId.reset();
    facility->failCancel = true;
    sync({note(4, wall(2026, 3, 11, 10, 0))});
    // A failing cancel also stops the sync before 4 is scheduled, leaving the earlier plan in
    // place; neither failure escapes sync, and the service stays ready.
    EXPECT_EQ(ids(facility->scheduled), (std::vector<int>{1}));
    EXPECT_TRUE(service.ready());
}

TEST_F(NotificationService, FailedStartTouchesNothingAndIsTriedAgain) {
    struct Case {
        const char* what;
        std::function<void(NotificationService&)> breakIt;
    };
    const std::vector<Case> cases = {
        {"no notification end",
         [](NotificationService& t) {
             platform::registry().notifications.reset();
             (void)t;
         }},
        {"no time-zone end",
         [](NotificationService& t) {
             platform::registry().timeZone.reset();
             (void)t;
         }},
        {"zone source fails", [](NotificationService& t) { t.zone->fail = true; }},
        {"zone not in the database",
         [](NotificationService& t) { t.zone->zoneId = QStringLiteral("Mars/Olympus"); }},
        {"initialisation fails", [](NotificationService& t) { t.facility->failInitialize = true; }},
        {"launch details fail", [](NotificationService& t) { t.facility->failLaunchPayload = true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's facility and zone are replaced so that breakIt, which reaches them through
        // the fixture, acts on the fakes this case installs.
        facility = std::make_shared<test::FakeNotifications>();
        zone = std::make_shared<test::FakeTimeZone>();
        facility->scheduled.push_back(
            ScheduledNotification{99, {}, {}, inParis(2026, 1, 1, 9, 0), {}, {}, {}});
        platform::registry().notifications = facility;
        platform::registry().timeZone = zone;
        // fresh is built before breakIt runs, so building the service starts nothing; the start
        // happens in sync.
        Notifications fresh([this] { return now; });
        c.breakIt(*this);

        runTask(fresh.sync({note(1, wall(2026, 3, 11, 10, 0))}));
        // A failed start leaves the facility untouched: no cancel, 99 kept, and requestPermission
        // answers false without asking.
        EXPECT_FALSE(fresh.ready());
        EXPECT_EQ(facility->cancelCalls, 0);
        EXPECT_EQ(ids(facility->scheduled), (std::vector<int>{99}));
        EXPECT_FALSE(runTask(fresh.requestPermission()));
        EXPECT_TRUE(facility->permissionAsked.empty());

        // Mended, the next call runs the whole start again.
        facility = std::make_shared<test::FakeNotifications>();
        zone = std::make_shared<test::FakeTimeZone>();
        platform::registry().notifications = facility;
        platform::registry().timeZone = zone;
        // A failed start is not final: init runs it again in full and the service becomes ready.
        runTask(fresh.init());
        EXPECT_TRUE(fresh.ready());
    }
}

TEST_F(NotificationService, PermissionAnswers) {
    struct Case {
        const char* what;
        std::optional<bool> answer;
        bool granted;
    };
    for (const Case& c :
         std::vector<Case>{{"granted", true, true}, {"refused", false, false}, {"no answer", {}, false}}) {
        SCOPED_TRACE(c.what);
        facility->permission = c.answer;
        facility->permissionAsked.clear();
        // No init runs here, so requestPermission starts the service itself before asking; no
        // answer counts as refused.
        EXPECT_EQ(runTask(service.requestPermission()), c.granted);
        EXPECT_EQ(facility->permissionAsked, (std::vector<std::pair<bool, bool>>{{true, true}}));
    }
    facility->failPermission = true;
    // Unlike sync, a failing permission request reaches the caller as an exception.
    EXPECT_THROW(runTask(service.requestPermission()), test::PlatformError);
}

TEST_F(NotificationService, TappedRoutes) {
    facility->launch = QStringLiteral("/history");
    int changes = 0;
    QObject::connect(&service.tappedRoute(), &RouteHolder::changed, [&] { ++changes; });
    runTask(service.init());
    // The launch payload becomes the route, the first change.
    EXPECT_EQ(service.tappedRoute().value(), QStringLiteral("/history"));

    runTask(service.init());
    // A second init does not initialise the facility again.
    EXPECT_EQ(facility->initializeCalls, 1);

    facility->tap(QStringLiteral("/add"));
    facility->tap(QStringLiteral("/add"));
    EXPECT_EQ(service.tappedRoute().value(), QStringLiteral("/add"));
    // The second tap of /add matches the held route, so only the first tap adds a change: one from
    // launch, one from the tap.
    EXPECT_EQ(changes, 2);

    service.tappedRoute().set(std::nullopt);
    EXPECT_EQ(service.tappedRoute().value(), std::nullopt);
    // Clearing the route is a change too.
    EXPECT_EQ(changes, 3);
}

TEST_F(NotificationService, StartWithoutLaunchingTapLeavesNoRoute) {
    runTask(service.init());
    EXPECT_TRUE(service.ready());
    // With no launch payload, the route stays empty after a successful start.
    EXPECT_EQ(service.tappedRoute().value(), std::nullopt);
}

} // namespace
} // namespace tallowick
