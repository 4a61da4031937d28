/*
 * Tests the sync status provider. The mode reads as device while the cloud is not ready or nobody
 * is signed in, and as live once both hold. The last sync time comes from a per-user key,
 * "cloud_sync_" followed by the user id, holding ISO text; text that cannot be parsed gives no
 * time. markSynced writes that key for the signed-in user only, and the key survives sign-out.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "state/auth.h"
#include "state/sync_status.h"
#include "state_fixture.h"

namespace tallowick {
namespace {

class SyncStatusTest : public StateTest {
  protected:
    // Auth is registered before any container is made, so the status provider sees this fake.
    SyncStatusTest() { platform::registry().auth = auth; }

    void withCloud() { container({overrideWithValue(cloudReadyProvider, true)}); }
    SyncStatus status() { return container().read(syncStatusProvider); }
    // The time is turned back into ISO text so comparisons keep the microseconds, e.g. ".123456".
    std::optional<std::string> lastSyncText() {
        const auto last = status().lastSync;
        return last ? std::optional<std::string>(isoText(*last)) : std::nullopt;
    }

    std::shared_ptr<test::FakeAuthService> auth = std::make_shared<test::FakeAuthService>();
};

TEST_F(SyncStatusTest, WithoutTheCloudTheDataIsOnTheDevice) {
    auth->signIn(QStringLiteral("abc")); // not asked while the cloud is not ready
    EXPECT_EQ(status(), SyncStatus{});
    EXPECT_EQ(status().mode, SyncMode::device);
}

TEST_F(SyncStatusTest, EachUserSeesOnlyTheirOwnStoredTime) {
    prefs->put(QStringLiteral("cloud_sync_abc"), QStringLiteral("2026-03-01T14:05:09.123456"));
    withCloud();
    EXPECT_EQ(status().mode, SyncMode::device);

    auth->signIn(QStringLiteral("abc"));
    EXPECT_EQ(status().mode, SyncMode::live);
    EXPECT_EQ(lastSyncText(), "2026-03-01T14:05:09.123456");

    // With nobody signed in the whole status returns to its default, not only the time.
    auth->signOut();
    EXPECT_EQ(status(), SyncStatus{});

    auth->signIn(QStringLiteral("xyz")); // never read from the server on this device
    EXPECT_EQ(status().mode, SyncMode::live);
    EXPECT_EQ(lastSyncText(), std::nullopt);
}

// Free text, an empty string, month 13 and an integer all fail to parse, yet the mode stays live.
TEST_F(SyncStatusTest, UnreadableStoredTimeGivesNoLastSync) {
    const std::vector<test::MemoryKvStore::Value> stored{QStringLiteral("yesterday"), QStringLiteral(""),
                                                         QStringLiteral("2026-13-01T10:00:00.000"),
                                                         qint64(5)};
    for (const auto& value : stored) {
        endContainer();
        prefs = std::make_shared<test::MemoryKvStore>();
        prefs->put(QStringLiteral("cloud_sync_abc"), value);
        auth->signIn(QStringLiteral("abc"));
        withCloud();
        EXPECT_EQ(status().mode, SyncMode::live);
        EXPECT_EQ(lastSyncText(), std::nullopt);
    }
}

TEST_F(SyncStatusTest, MarkSyncedStoresTheTimeOfTheSignedInUser) {
    auth->signIn(QStringLiteral("abc"));
    withCloud();
    LocalDateTime at = toLocal(clock.now());
    // A sub-second part is set so the round trip through the store must keep the microseconds.
    at.microsecond = 250000;
    container().notifier(syncStatusProvider).markSynced(at);
    EXPECT_EQ(status().mode, SyncMode::live);
    EXPECT_EQ(lastSyncText(), isoText(at));
    EXPECT_EQ(prefs->getString(QStringLiteral("cloud_sync_abc")), QString::fromStdString(isoText(at)));

    // Kept after signing out, for the next sign-in of the same account.
    auth->signOut();
    EXPECT_TRUE(prefs->contains(QStringLiteral("cloud_sync_abc")));
    auth->signIn(QStringLiteral("abc"));
    EXPECT_EQ(lastSyncText(), isoText(at));
}

TEST_F(SyncStatusTest, MarkSyncedWithNobodySignedInDoesNothing) {
    withCloud();
    const SyncStatus before = status();
    container().notifier(syncStatusProvider).markSynced(toLocal(clock.now()));
    EXPECT_EQ(status(), before);
    // With no user the key would be the bare prefix; the check shows even that was never written.
    EXPECT_EQ(prefs->writeCount(QStringLiteral("cloud_sync_")), 0);
}

} // namespace
} // namespace tallowick
