/*
 * Tests how DataNotifier loads expenses, goals and day history from the active repository, writes
 * at most one history record per day, and starts the outside sync of reminders and widget after a
 * good first load. Cases run either against the device store seeded through LocalRepository or
 * against a FakeRepository put into the container, whose call counters and failure flags show
 * which reads and writes happened. Other cases cover failed writes reaching the caller without a
 * reload, failed first loads ending with empty lists, change bursts merged into one reload, and
 * sign-in or sign-out swapping repositories while dropping loads of the account left behind.
 * Looping tests call endContainer first so each case builds a fresh container around a new fake.
 */
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/local_repository.h"
#include "state/auth.h"
#include "state/data_notifier.h"
#include "state/repositories.h"
#include "state/sync_status.h"
#include "state_fixture.h"

namespace tallowick {
namespace {

using namespace std::chrono_literals;
using test::runTask;

const QString historyKey = LocalRepository::historyKey;

class DataNotifierTest : public StateTest {
  protected:
    // Seeds the device store as the application would have written it.
    void storeLocally(const std::vector<Expense>& expenses) {
        // Seeding goes through the real save path on the same prefs store and clock the container
        // reads, so the stored text matches what a load expects.
        LocalRepository seed(prefs, clock.clock());
        for (const Expense& e : expenses)
            runTask(seed.saveExpense(e));
    }

    // The fake as the one repository of the container.
    std::shared_ptr<test::FakeRepository> useFake() {
        auto repo = std::make_shared<test::FakeRepository>(clock.clock());
        // Passing the override to container() makes every later read of repoProvider yield this
        // fake, so it must run before the first data() or loaded() of a case.
        container({overrideWithValue(repoProvider, std::shared_ptr<DataRepository>(repo))});
        return repo;
    }

    // Gives the tests direct access to reload and the save and delete operations of the data
    // state.
    DataNotifier& notifier() { return container().notifier(dataProvider); }
};

TEST_F(DataNotifierTest, FirstStartWithoutDataEndsLoadingWithoutRecord) {
    const AppData before = data();
    EXPECT_TRUE(before.loading);
    EXPECT_TRUE(before.expenses.empty() && before.goals.empty() && before.history.empty());

    // Before this the state is still loading with empty lists; running the queued work finishes
    // the first load.
    runQueued();
    const AppData after = data();
    EXPECT_FALSE(after.loading);
    EXPECT_TRUE(after.expenses.empty() && after.goals.empty() && after.history.empty());
    // No expenses means no day record is written at all.
    EXPECT_EQ(prefs->writeCount(historyKey), 0);
    // The load ran the outside sync once: the plan is empty, the widget shows the empty state.
    EXPECT_EQ(notifications->cancelCalls, 1);
    EXPECT_TRUE(notifications->scheduled.empty());
    // The outside sync publishes the widget once even when there is nothing to show.
    EXPECT_EQ(widgets->updated.size(), 1u);
}

TEST_F(DataNotifierTest, FirstLoadOfADayWritesTheRecordAndShowsItFirst) {
    // Rent 900 plus Phone 30 makes a monthly total of 930, and the stored history holds only a
    // record of an earlier day.
    storeLocally({expense("Rent", 900), expense("Phone", 30)});
    prefs->put(QStringLiteral("currency"), QStringLiteral("EUR"));
    prefs->put(historyKey, QStringLiteral(R"([{"date":"2026-03-09","dailyAmount":20.0,"monthlyTotal":600.0,)"
                                          R"("currency":"EUR","id":"2026-03-09"}])"));

    const AppData state = loaded();
    EXPECT_FALSE(state.loading);
    ASSERT_EQ(state.expenses.size(), 2u);
    ASSERT_EQ(state.history.size(), 2u);
    // The new record of the current day is put before the stored one, so history stays newest
    // first.
    EXPECT_EQ(state.history[0].date, "2026-03-10");
    EXPECT_DOUBLE_EQ(state.history[0].monthlyTotal, 930);
    // The daily amount is the monthly total over 30: 930 / 30 = 31; the currency comes from the
    // "currency" key.
    EXPECT_DOUBLE_EQ(state.history[0].dailyAmount, 31);
    EXPECT_EQ(state.history[0].currency, "EUR");
    EXPECT_EQ(state.history[1].date, "2026-03-09");
    // The set after the record write does not sync outside again.
    EXPECT_EQ(notifications->cancelCalls, 1);
    EXPECT_EQ(widgets->updated.size(), 1u);

    // Later loads of the same day find the record and write none.
    const int writes = prefs->writeCount(historyKey);
    // A second load on the same day must not add a write under historyKey.
    runTask(notifier().reload());
    EXPECT_EQ(prefs->writeCount(historyKey), writes);
}

TEST_F(DataNotifierTest, DeletingTheLastExpenseWritesNoRecord) {
    storeLocally({expense("Rent", 900)});
    ASSERT_EQ(loaded().history.size(), 1u);
    const int writes = prefs->writeCount(historyKey);

    // A delete that leaves no expenses skips the record write, so the day keeps its earlier 900
    // record.
    runTask(notifier().deleteExpense("Rent"));
    const AppData state = data();
    EXPECT_TRUE(state.expenses.empty());
    ASSERT_EQ(state.history.size(), 1u);
    EXPECT_DOUBLE_EQ(state.history[0].monthlyTotal, 900); // the earlier values of the day stay
    EXPECT_EQ(prefs->writeCount(historyKey), writes);
}

// Expense operations write one day record each and goal operations none, yet every operation
// reloads, which the grown expensesCalls shows.
TEST_F(DataNotifierTest, OperationsWriteTheDayRecordOnlyForExpenses) {
    struct Case {
        const char* name;
        std::function<QCoro::Task<void>(DataNotifier&)> run;
        std::size_t records;
    };
    SavingsGoal goal;
    goal.id = "g1";
    goal.name = "Trip";
    goal.targetAmount = 1000;
    const std::vector<Case> cases{
        {"save expense", [](DataNotifier& n) { return n.saveExpense(expense("Gym", 40)); }, 1},
        {"delete one of two", [](DataNotifier& n) { return n.deleteExpense("Phone"); }, 1},
        {"save goal", [goal](DataNotifier& n) { return n.saveGoal(goal); }, 0},
        {"delete goal", [](DataNotifier& n) { return n.deleteGoal("g0"); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        endContainer();
        auto repo = useFake();
        repo->storedExpenses = {expense("Rent", 900), expense("Phone", 30)};
        // The stored record of the current day already matches 930, so the first load writes none
        // and recordCalls counts only the operation's own write.
        repo->storedHistory = {record("2026-03-10", 930)};
        (void)loaded();
        // Baseline read count taken after the first load, so any further read comes from the
        // reload after the operation.
        const int reads = repo->expensesCalls;

        runTask(c.run(notifier()));
        EXPECT_EQ(repo->recordCalls.size(), c.records);
        EXPECT_GT(repo->expensesCalls, reads); // reloaded
        EXPECT_FALSE(data().loading);
    }
}

TEST_F(DataNotifierTest, SaveExpenseRecordsTheNewTotals) {
    auto repo = useFake();
    repo->storedExpenses = {expense("Rent", 900)};
    repo->storedHistory = {record("2026-03-10", 900)};
    prefs->put(QStringLiteral("currency"), QStringLiteral("XOF"));
    (void)loaded();

    // 900 + 60 gives 960 as the monthly total, and 960 / 30 gives 32 as the daily amount, with the
    // currency read from the store.
    runTask(notifier().saveExpense(expense("Gym", 60)));
    ASSERT_EQ(repo->recordCalls.size(), 1u);
    EXPECT_DOUBLE_EQ(repo->recordCalls[0].monthlyTotal, 960);
    EXPECT_DOUBLE_EQ(repo->recordCalls[0].dailyAmount, 32);
    EXPECT_EQ(repo->recordCalls[0].currency, "XOF");
    EXPECT_EQ(data().expenses.size(), 2u);
    // The reload after the save shows the new record first.
    EXPECT_DOUBLE_EQ(data().history[0].monthlyTotal, 960);
}

// Each case makes either the operation itself fail or, in the last case, only the record write
// after a successful expense save; both must throw to the caller and skip the reload.
TEST_F(DataNotifierTest, FailedWritesReachTheCallerAndSkipTheRest) {
    struct Case {
        const char* name;
        bool failRecord;
        std::function<QCoro::Task<void>(DataNotifier&)> run;
    };
    const std::vector<Case> cases{
        {"save expense", false, [](DataNotifier& n) { return n.saveExpense(expense("Gym", 40)); }},
        {"delete expense", false, [](DataNotifier& n) { return n.deleteExpense("Rent"); }},
        {"save goal", false, [](DataNotifier& n) { return n.saveGoal(SavingsGoal{}); }},
        {"delete goal", false, [](DataNotifier& n) { return n.deleteGoal("g"); }},
        {"record after save", true, [](DataNotifier& n) { return n.saveExpense(expense("Gym", 40)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        endContainer();
        auto repo = useFake();
        repo->storedExpenses = {expense("Rent", 900)};
        repo->storedHistory = {record("2026-03-10", 900)};
        (void)loaded();
        // The flags are set only after loaded() so the first load is unaffected.
        repo->failWrites = !c.failRecord;
        repo->failRecord = c.failRecord;
        const int reads = repo->goalsCalls;

        EXPECT_THROW(runTask(c.run(notifier())), test::RepositoryError);
        // goalsCalls stays put because the reload that follows a successful operation never runs.
        EXPECT_EQ(repo->goalsCalls, reads); // no reload
    }
}

TEST_F(DataNotifierTest, FailingFirstLoadShowsEmptyListsWithoutOutsideSync) {
    // One read fails per case; the other two succeed, yet all three lists stay empty.
    for (const char* failing : {"expenses", "goals", "history"}) {
        SCOPED_TRACE(failing);
        endContainer();
        // The notification and widget fakes outlive endContainer, so their counters are reset for
        // each case.
        notifications->cancelCalls = 0;
        widgets->updated.clear();
        auto repo = useFake();
        repo->storedExpenses = {expense("Rent", 900)};
        repo->storedGoals = {SavingsGoal{}};
        repo->failExpenses = std::string(failing) == "expenses";
        repo->failGoals = std::string(failing) == "goals";
        repo->failHistory = std::string(failing) == "history";

        const AppData state = loaded();
        EXPECT_FALSE(state.loading);
        EXPECT_TRUE(state.expenses.empty() && state.goals.empty() && state.history.empty());
        // Every read was started, none retried.
        EXPECT_EQ(repo->expensesCalls, 1);
        EXPECT_EQ(repo->goalsCalls, 1);
        EXPECT_EQ(repo->historyCalls, 1);
        // A failed first load writes no day record and runs no outside sync.
        EXPECT_TRUE(repo->recordCalls.empty());
        EXPECT_EQ(notifications->cancelCalls, 0);
        EXPECT_TRUE(widgets->updated.empty());
    }
}

TEST_F(DataNotifierTest, DamagedStoredListKeepsTheListsShownAndItsText) {
    storeLocally({expense("Rent", 900)});
    ASSERT_EQ(loaded().expenses.size(), 1u);
    // Overwrites the stored goals with a list the reader cannot accept, after a good first load.
    const QString damaged = QStringLiteral(R"([{"name":"Trip"}])"); // an element without "id"
    prefs->put(LocalRepository::goalsKey, damaged);

    runTask(notifier().reload());
    const AppData state = data();
    EXPECT_FALSE(state.loading);
    // The reload keeps the earlier lists on screen instead of clearing them.
    ASSERT_EQ(state.expenses.size(), 1u);
    EXPECT_EQ(state.expenses[0].name, "Rent");
    EXPECT_EQ(state.history.size(), 1u);
    EXPECT_EQ(prefs->getString(LocalRepository::goalsKey), damaged);
    // The damaged text is left as it was and never rewritten.
    EXPECT_EQ(prefs->writeCount(LocalRepository::goalsKey), 0);
}

// Even when the day record write throws, the first load shows the expenses read, leaves history
// empty and still runs the outside sync once.
TEST_F(DataNotifierTest, FailedRecordWriteKeepsTheFirstSet) {
    auto repo = useFake();
    repo->storedExpenses = {expense("Rent", 900)};
    repo->failRecord = true;

    const AppData state = loaded();
    EXPECT_FALSE(state.loading);
    ASSERT_EQ(state.expenses.size(), 1u);
    EXPECT_TRUE(state.history.empty());
    EXPECT_EQ(repo->recordCalls.size(), 1u);
    EXPECT_EQ(notifications->cancelCalls, 1);
}

TEST_F(DataNotifierTest, ChangesCloseTogetherCauseOneReloadAfterTheLast) {
    auto repo = useFake();
    (void)loaded();
    ASSERT_EQ(repo->expensesCalls, 1);

    // Each change restarts a 400 ms timer: changes at 0, 100 and 200 ms put the reload at 600 ms,
    // so 399 ms after the last change nothing has run and one more millisecond triggers the single
    // reload.
    repo->change();
    timers.advance(100ms);
    repo->change();
    timers.advance(100ms);
    repo->change();
    timers.advance(399ms);
    EXPECT_EQ(repo->expensesCalls, 1);
    timers.advance(1ms);
    EXPECT_EQ(repo->expensesCalls, 2);
    // No further reload follows once the burst is handled.
    timers.advance(2s);
    EXPECT_EQ(repo->expensesCalls, 2);
    // Each of the three changes started its own 400 ms delay.
    EXPECT_EQ(timers.delays, std::vector<std::chrono::milliseconds>(3, 400ms));
}

// The device repository sends no change events, so no reload timer is ever started.
TEST_F(DataNotifierTest, TheDeviceRepositoryHasNoStreamAndNoTimer) {
    (void)loaded();
    EXPECT_TRUE(timers.delays.empty());
    EXPECT_EQ(timers.pending(), 0);
}

TEST_F(DataNotifierTest, SignInAndOutSwitchRepositories) {
    storeLocally({expense("Local", 100)});
    auto auth = std::make_shared<test::FakeAuthService>();
    platform::registry().auth = auth;
    std::vector<QString> uids;
    std::vector<std::shared_ptr<test::FakeRepository>> clouds;
    // Records each uid the factory is asked for and gives every account its own repository with
    // one expense named after the uid.
    CloudRepositoryFactory factory = [&](QString uid) -> std::shared_ptr<DataRepository> {
        uids.push_back(uid);
        auto repo = std::make_shared<test::FakeRepository>(clock.clock());
        repo->storedExpenses = {expense("Cloud " + uid.toStdString(), 300)};
        clouds.push_back(repo);
        return repo;
    };
    container({overrideWithValue(cloudReadyProvider, true),
               overrideWithValue(cloudRepositoryFactoryProvider, factory)});

    ASSERT_EQ(loaded().expenses.at(0).name, "Local");

    // Switching accounts puts the state back to loading with empty lists until the new
    // repository's first load runs.
    auth->signIn(QStringLiteral("abc"));
    EXPECT_TRUE(data().loading);
    EXPECT_TRUE(data().expenses.empty());
    runQueued();
    ASSERT_EQ(uids, std::vector<QString>{QStringLiteral("abc")});
    EXPECT_FALSE(data().loading);
    EXPECT_EQ(data().expenses.at(0).name, "Cloud abc");
    // A read from the cloud is a completed sync of the account.
    const auto lastSync = container().read(syncStatusProvider).lastSync;
    ASSERT_TRUE(lastSync.has_value());
    // The sync time is the clock's current time at the cloud read.
    EXPECT_EQ(isoText(*lastSync), localIso(clock.now()));

    // A change event makes a reload pending on the debounce timer.
    clouds[0]->change(); // a reload is now pending
    ASSERT_EQ(timers.pending(), 1);
    auth->signOut();
    // Sign-out cancels the cloud stream and the pending reload timer.
    EXPECT_EQ(clouds[0]->streamCancels, 1);
    EXPECT_EQ(timers.pending(), 0);
    EXPECT_TRUE(data().loading);
    runQueued();
    EXPECT_EQ(data().expenses.at(0).name, "Local");

    const int cloudReads = clouds[0]->expensesCalls;
    timers.advance(1s);
    // No late reload reaches the repository left behind.
    EXPECT_EQ(clouds[0]->expensesCalls, cloudReads);
}

TEST_F(DataNotifierTest, ALoadOfTheAccountLeftMeanwhileShowsNothing) {
    // Both an account switch and a sign-out must discard a load still running on the old account.
    for (const bool otherUser : {false, true}) { // signs in as xyz, or signs out
        SCOPED_TRACE(otherUser ? "other user" : "signed out");
        endContainer();
        // A fresh store per case keeps the local expense of one case from mixing with the next.
        prefs = std::make_shared<test::MemoryKvStore>();
        storeLocally({expense("Local", 100)});
        auto auth = std::make_shared<test::FakeAuthService>();
        platform::registry().auth = auth;
        std::vector<std::shared_ptr<test::FakeRepository>> clouds;
        CloudRepositoryFactory factory = [&](QString uid) -> std::shared_ptr<DataRepository> {
            auto repo = std::make_shared<test::FakeRepository>(clock.clock());
            repo->storedExpenses = {expense("Cloud " + uid.toStdString(), 300)};
            clouds.push_back(repo);
            return repo;
        };
        container({overrideWithValue(cloudReadyProvider, true),
                   overrideWithValue(cloudRepositoryFactoryProvider, factory)});
        auth->signIn(QStringLiteral("abc"));
        ASSERT_EQ(loaded().expenses.at(0).name, "Cloud abc");

        const std::shared_ptr<test::FakeRepository> left = clouds.back();
        // Reads on the old cloud repository now wait until releaseReads.
        left->holdReads = true;
        (void)notifier().reload(); // a pull to refresh still waiting for the server
        if (otherUser)
            auth->signIn(QStringLiteral("xyz"));
        else
            auth->signOut();
        runQueued(); // the new repository's first load
        left->releaseReads();
        // The released old load finishes last but must not replace the state of the new
        // repository.
        runQueued();
        EXPECT_FALSE(data().loading);
        EXPECT_EQ(data().expenses.at(0).name, otherUser ? "Cloud xyz" : "Local");
    }
}

TEST_F(DataNotifierTest, ContainerMayEndWhileALoadWaits) {
    auto repo = useFake();
    repo->holdReads = true;
    (void)loaded();
    ASSERT_EQ(repo->expensesCalls, 1);
    // The container ends while the first load waits for its reads.
    endContainer();
    repo->releaseReads();
    runQueued();
    // The load released after the end writes no day record.
    EXPECT_EQ(repo->recordCalls.size(), 0u);
}

// A bare ProviderContainer outside the fixture has no key-value store, so every repository and
// data read throws std::logic_error.
TEST(DataProviders, WithoutTheStoreEveryRepositoryReadFails) {
    test::ensureCoreApplication();
    ProviderContainer container;
    EXPECT_THROW((void)container.read(localRepoProvider), std::logic_error);
    EXPECT_THROW((void)container.read(repoProvider), std::logic_error);
    EXPECT_THROW((void)container.read(dataProvider), std::logic_error);
}

} // namespace
} // namespace tallowick
