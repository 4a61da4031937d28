/*
 * Tests reminder settings read from and written to the key-value store, and the outside sync that
 * replans notifications and publishes widget values from the loaded state. The fixture seeds
 * expenses through LocalRepository on the shared prefs store and clock. Its helpers look up a
 * planned notification by id and the latest value saved for a widget key, since the widget fake
 * keeps every save in order.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QVariant>

#include <gtest/gtest.h>

#include "data/local_repository.h"
#include "state/reminder_settings.h"
#include "state/sync_outside.h"
#include "state_fixture.h"

namespace tallowick {
namespace {

class OutsideSyncTest : public StateTest {
  protected:
    void storeExpense(const Expense& e) {
        LocalRepository seed(prefs, clock.clock());
        test::runTask(seed.saveExpense(e));
    }
    ReminderSettings reminders() { return container().read(reminderSettingsProvider); }

    // Returns null when no notification with this id is planned.
    const platform::ScheduledNotification* scheduled(int id) const {
        const auto found = std::find_if(notifications->scheduled.begin(), notifications->scheduled.end(),
                                        [id](const auto& n) { return n.id == id; });
        return found == notifications->scheduled.end() ? nullptr : &*found;
    }
    // Searches from the back so the latest save of the key wins, returning an empty QVariant if
    // the key was never saved.
    QVariant published(const QString& key) const {
        const auto found = std::find_if(widgets->saved.rbegin(), widgets->saved.rend(),
                                        [&](const auto& kv) { return kv.first == key; });
        return found == widgets->saved.rend() ? QVariant() : found->second;
    }
};

TEST_F(OutsideSyncTest, ReminderSettingsReadTheStoreWithDefaults) {
    EXPECT_EQ(reminders(), ReminderSettings{});

    endContainer();
    prefs->put(QStringLiteral("notif_weekly"), false);
    prefs->put(QStringLiteral("notif_evening"), true);
    prefs->put(QStringLiteral("notif_evening_time"), qint64(1439));
    // A value of the wrong type falls back to that key's default instead of failing the whole
    // read.
    prefs->put(QStringLiteral("notif_comeback"), QStringLiteral("no")); // wrong type: the default
    const ReminderSettings stored = reminders();
    EXPECT_TRUE(stored.renewals);
    EXPECT_FALSE(stored.weekly);
    EXPECT_TRUE(stored.comeback);
    EXPECT_TRUE(stored.evening);
    EXPECT_EQ(stored.eveningMinutes, 1439);

    // Evening minutes outside 0 to 1439, including a value beyond the 32-bit range, fall back to
    // the default of 1200.
    for (qint64 outside : {qint64(-1), qint64(1440), qint64(1) << 40}) {
        endContainer();
        prefs->put(QStringLiteral("notif_evening_time"), outside);
        EXPECT_EQ(reminders().eveningMinutes, 1200);
    }
}

TEST_F(OutsideSyncTest, SetWritesEveryKeyAndReplansAtOnce) {
    storeExpense(expense("Rent", 900));
    (void)loaded();
    ASSERT_EQ(scheduled(1001), nullptr); // evening prompt off by default
    const int syncs = notifications->cancelCalls;
    const std::size_t publishes = widgets->updated.size();

    // 1290 minutes after midnight is 21:30, which the planned evening prompt must show.
    container()
        .notifier(reminderSettingsProvider)
        .set(reminders().copyWith({.evening = true, .eveningMinutes = 1290}));
    EXPECT_EQ(prefs->getBool(QStringLiteral("notif_evening")), true);
    EXPECT_EQ(prefs->getInt(QStringLiteral("notif_evening_time")), 1290);
    // set writes every key, including the unchanged ones still at their default true.
    for (const char* key : {"notif_renewals", "notif_weekly", "notif_monthly", "notif_comeback"})
        EXPECT_EQ(prefs->getBool(QString::fromLatin1(key)), true) << key;
    EXPECT_TRUE(reminders().evening);

    // Saving settings runs one more notification sync at once without waiting for a reload.
    EXPECT_EQ(notifications->cancelCalls, syncs + 1);
    const auto* evening = scheduled(1001);
    ASSERT_NE(evening, nullptr);
    EXPECT_EQ(evening->when.time().hour(), 21);
    EXPECT_EQ(evening->when.time().minute(), 30);
    EXPECT_EQ(widgets->updated.size(), publishes); // the widget is not republished
}

TEST_F(OutsideSyncTest, WhileLoadingTheWidgetIsLeftAndThePlanIsEmpty) {
    storeExpense(expense("Rent", 900));
    ASSERT_TRUE(data().loading);
    // While loading, the sync still cancels the old plan but schedules nothing and leaves the
    // widget untouched.
    syncOutside(container().reader());
    EXPECT_EQ(notifications->cancelCalls, 1);
    EXPECT_TRUE(notifications->scheduled.empty());
    EXPECT_TRUE(widgets->saved.empty());
    EXPECT_TRUE(widgets->updated.empty());
}

TEST_F(OutsideSyncTest, AfterTheLoadBothAreRefreshedFromTheState) {
    // Rent 900 per month gives a daily amount of 30, and the stored savings of 300 over 30 a day
    // give 10 freedom days.
    storeExpense(expense("Rent", 900, 15));
    prefs->put(QStringLiteral("currency"), QStringLiteral("EUR"));
    prefs->put(QStringLiteral("savings_balance"), 300.0);
    (void)loaded();
    notifications->scheduled.clear();
    widgets->saved.clear();
    widgets->updated.clear();

    syncOutside(container().reader());
    EXPECT_NE(scheduled(0), nullptr);    // the renewal reminder of the 15th
    EXPECT_NE(scheduled(1000), nullptr); // the weekly summary
    EXPECT_EQ(widgets->updated, std::vector<QString>{QStringLiteral("TallowickWidget")});
    EXPECT_EQ(published(QStringLiteral("symbol")).toString(), QStringLiteral("€"));
    EXPECT_EQ(published(QStringLiteral("daily")).toDouble(), 30.0);
    EXPECT_EQ(published(QStringLiteral("freedomDays")).toLongLong(), 10);
    EXPECT_EQ(published(QStringLiteral("updated")).toString(), QString::fromStdString(localIso(clock.now())));
}

TEST_F(OutsideSyncTest, SyncWidgetsPublishesOnlyOnceLoaded) {
    // Before the load the widget is not published.
    syncWidgets(container().reader());
    EXPECT_TRUE(widgets->updated.empty());
    (void)loaded();
    widgets->updated.clear();
    syncWidgets(container().reader());
    EXPECT_EQ(widgets->updated.size(), 1u);
    // With no expenses the widget is published with its empty flag set.
    EXPECT_EQ(published(QStringLiteral("empty")).toBool(), true);
}

} // namespace
} // namespace tallowick
