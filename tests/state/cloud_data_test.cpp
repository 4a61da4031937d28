// The data state of a signed-in user on the cloud repository and the in-memory cloud.

#include <chrono>
#include <memory>

#include "data/cloud_repository.h"
#include "state/auth.h"
#include "state/repositories.h"
#include "state/sync_status.h"
#include "state_fixture.h"
#include "support/fake_cloud.h"

namespace tallowick {
namespace {

using namespace std::chrono_literals;
using test::runTask;

// Registers a fake auth service and fake cloud documents in the platform registry; the documents
// sit on a shared FakeCloudService, so tests can write remote documents directly and inspect what
// reached the account.
class CloudDataTest : public StateTest {
  protected:
    CloudDataTest() {
        platform::registry().auth = auth;
        platform::registry().cloudDocuments = documents;
    }
    // Calls runQueued ten times, so work queued by earlier queued work also runs before the test
    // checks any state.
    static void settle() {
        for (int i = 0; i < 10; ++i)
            runQueued();
    }
    // Signs u1 in before the container exists, so the first read of dataProvider already sees a
    // signed-in user, then settles so the initial load finishes.
    void signedIn() {
        auth->signIn(QStringLiteral("u1"));
        container({overrideWithValue(cloudReadyProvider, true)});
        (void)container().read(dataProvider);
        settle();
    }
    DataNotifier& notifier() { return container().notifier(dataProvider); }
    // Writes the expense straight into the fake service under users/u1/expenses/<id>, bypassing
    // the app's repository, so it can only reach the app as a remote change.
    void remoteExpense(const char* id, double amount) {
        Expense e = expense(id, amount);
        service->set(QStringLiteral("users/u1/expenses/") + QLatin1String(id),
                     platform::fieldsFromJson(e.toMap()));
    }

    std::shared_ptr<test::FakeCloudService> service = std::make_shared<test::FakeCloudService>();
    std::shared_ptr<test::FakeCloudDocuments> documents = std::make_shared<test::FakeCloudDocuments>(service);
    std::shared_ptr<test::FakeAuthService> auth = std::make_shared<test::FakeAuthService>();
};

// The signed-in load sets the mode to live and stores the sync time in prefs under cloud_sync_u1
// as local ISO text; a reload one hour later moves lastSync to the new time.
TEST_F(CloudDataTest, ASignedInUserGetsTheCloudRepositoryAndEachReloadMarksASync) {
    remoteExpense("r1", 300);
    signedIn();
    EXPECT_NE(std::dynamic_pointer_cast<CloudRepository>(container().read(repoProvider)), nullptr);
    EXPECT_EQ(data().expenses.size(), 1u);
    const auto first = container().read(syncStatusProvider);
    EXPECT_EQ(first.mode, SyncMode::live);
    ASSERT_TRUE(first.lastSync.has_value());
    EXPECT_EQ(prefs->getString(QStringLiteral("cloud_sync_u1")),
              QString::fromStdString(localIso(clock.now())));
    // The first load of the day wrote the day's record into the account.
    EXPECT_NE(service->document(QStringLiteral("users/u1/burnHistory/2026-03-10")), nullptr);

    clock.advance(1h);
    runTask(notifier().reload());
    EXPECT_EQ(isoText(*container().read(syncStatusProvider).lastSync), localIso(clock.now()));
}

TEST_F(CloudDataTest, RemoteChangesReloadOnce400msAfterTheLast) {
    signedIn();
    // Old timer delays are cleared so that delays.front() at the end is the reload delay this test
    // starts.
    timers.delays.clear();
    remoteExpense("r1", 300);
    settle();
    timers.advance(100ms);
    remoteExpense("r2", 600);
    settle();
    // Two changes 100 ms apart leave one pending timer, and nothing loads until 400 ms after the
    // second change, when both expenses appear together.
    EXPECT_EQ(timers.pending(), 1);
    EXPECT_TRUE(data().expenses.empty());
    timers.advance(399ms);
    EXPECT_TRUE(data().expenses.empty());
    timers.advance(1ms);
    settle();
    EXPECT_EQ(data().expenses.size(), 2u);
    EXPECT_EQ(timers.delays.front(), 400ms);
}

// While offline the saved expense and its burn history show at once, but the service holds no
// documents until the connection returns.
TEST_F(CloudDataTest, OfflineSavesShowAtOnceAndReachTheAccountLater) {
    signedIn();
    documents->setOnline(false);
    Expense e = expense("", 90);
    e.name = "Gym";
    runTask(notifier().saveExpense(e));
    settle();
    ASSERT_EQ(data().expenses.size(), 1u);
    EXPECT_EQ(data().expenses[0].name, "Gym");
    EXPECT_EQ(data().history.at(0).monthlyTotal, 90.0);
    EXPECT_TRUE(service->documents().empty());

    documents->setOnline(true);
    settle();
    int expenses = 0;
    for (const auto& [path, fields] : service->documents())
        expenses += path.startsWith(QStringLiteral("users/u1/expenses/")) ? 1 : 0;
    EXPECT_EQ(expenses, 1);
    EXPECT_NE(service->document(QStringLiteral("users/u1/burnHistory/2026-03-10")), nullptr);
}

TEST_F(CloudDataTest, SigningOutFallsBackToTheDeviceAndStopsListening) {
    signedIn();
    // Three listeners are open while u1 is signed in; after sign-out none remain, the repository
    // becomes a LocalRepository and the mode is device.
    EXPECT_EQ(documents->activeListeners(), 3);
    (void)runTask(auth->signOut());
    settle();
    EXPECT_EQ(documents->activeListeners(), 0);
    EXPECT_NE(std::dynamic_pointer_cast<LocalRepository>(container().read(repoProvider)), nullptr);
    EXPECT_EQ(container().read(syncStatusProvider).mode, SyncMode::device);
}

} // namespace
} // namespace tallowick
