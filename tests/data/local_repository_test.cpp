/*
 * Tests LocalRepository against an in-memory key-value store and a clock the test controls.
 * Expenses, goals and daily history are kept as JSON text under three keys, and many tests read
 * that text straight from the store to check its exact form. The fixture builds one store, one
 * shared time point and a repository whose clock lambda reads that time point, so setNow moves the
 * repository's today without rebuilding it. Each asynchronous operation is driven to its end with
 * runTask, whose failures surface as exceptions that EXPECT_THROW can catch. Some tests build
 * extra repositories on fresh or shared stores to cover damaged text, failed writes and writes
 * made beside the repository.
 */
#include "data/local_repository.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/memory_kv_store.h"
#include "support/run_task.h"

namespace tallowick {
namespace {

using test::MemoryKvStore;
using test::runTask;

// The three keys the repository writes. Tests seed and read them directly, and the clear test
// checks that no other key is touched.
const QString expensesKey = QStringLiteral("db_expenses");
const QString goalsKey = QStringLiteral("db_goals");
const QString historyKey = QStringLiteral("db_history");

// Builds a TimePoint from local calendar and clock fields through fromLocal, so the day boundaries
// the tests probe are local ones.
TimePoint localTime(int year, unsigned month, unsigned day, int hour, int minute, int second, int micro) {
    return fromLocal({std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day), hour,
                      minute, second, micro});
}

// The expense keeps its defaults for category, currency and renewal day, which the stored-text
// test shows as Other, USD and null.
Expense expense(std::string id, std::string name, double amount) {
    Expense e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.amount = amount;
    e.createdDate = "2026-03-01T14:05:09.123";
    return e;
}

// Only the target is set; the other figures keep their defaults, and the stored-text test shows an
// unset target date written as an empty text.
SavingsGoal goal(std::string id, std::string name) {
    SavingsGoal g;
    g.id = std::move(id);
    g.name = std::move(name);
    g.targetAmount = 3000;
    return g;
}

// Ids in list order, so one EXPECT_EQ checks both membership and order.
std::vector<std::string> ids(const std::vector<Expense>& list) {
    std::vector<std::string> result;
    for (const auto& e : list) {
        result.push_back(e.id);
    }
    return result;
}

// A read as an operation without result, to run it beside the changes.
template <typename T> QCoro::Task<void> discard(QCoro::Task<T> task) {
    // co_await rethrows the read's exception, so a failing read still fails the void task the
    // damaged-list test expects to throw.
    co_await task;
}

class LocalRepositoryTest : public ::testing::Test {
  protected:
    // Raw text under a key, or an empty string when the key is absent; the non-finite test relies
    // on this to show the goals key was never written.
    std::string stored(const QString& key) const {
        return store->getString(key).value_or(QString()).toStdString();
    }

    // Changes the shared time point that the repository's clock lambda reads, taking effect on its
    // next call.
    void setNow(TimePoint t) { *now = t; }

    std::shared_ptr<MemoryKvStore> store = std::make_shared<MemoryKvStore>();
    // Shared between setNow and the clock lambda. The default is midday on 1 March 2026, so
    // recordToday files under that day unless a test moves it.
    std::shared_ptr<TimePoint> now = std::make_shared<TimePoint>(localTime(2026, 3, 1, 12, 0, 0, 0));
    // Declared after store and now, so both are built before the repository that captures them.
    LocalRepository repo{store, [now = now] { return *now; }};
};

// A fresh repository reads all three lists as empty, and the write counts show that neither the
// reads nor isEmpty create any key.
TEST_F(LocalRepositoryTest, NothingStoredReadsAsEmptyAndWritesNothing) {
    EXPECT_TRUE(runTask(repo.expenses()).empty());
    EXPECT_TRUE(runTask(repo.goals()).empty());
    EXPECT_TRUE(runTask(repo.history(400)).empty());
    EXPECT_TRUE(repo.isEmpty());
    EXPECT_EQ(repo.changes(), nullptr);
    for (const auto& key : {expensesKey, goalsKey, historyKey}) {
        EXPECT_FALSE(store->contains(key));
        EXPECT_EQ(store->writeCount(key), 0);
    }
}

// Saves with empty ids get distinct random version-4 UUIDs. Saving rent again under its id
// replaces it and moves it to the end: [rent, phone] becomes [phone, rent].
TEST_F(LocalRepositoryTest, EmptyIdGetsUuidV4AndSavingAgainReplacesAndMovesToEnd) {
    runTask(repo.saveExpense(expense("", "Rent", 1200)));
    runTask(repo.saveExpense(expense("", "Phone", 20)));
    auto list = runTask(repo.expenses());
    ASSERT_EQ(list.size(), 2u);
    // Lowercase hex only, with version digit 4 and a variant digit of 8, 9, a or b.
    const std::regex uuidV4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    EXPECT_TRUE(std::regex_match(list[0].id, uuidV4)) << list[0].id;
    EXPECT_TRUE(std::regex_match(list[1].id, uuidV4)) << list[1].id;
    EXPECT_NE(list[0].id, list[1].id);

    const std::string rentId = list[0].id;
    const std::string phoneId = list[1].id;
    runTask(repo.saveExpense(expense(rentId, "Rent, new lease", 1300)));
    list = runTask(repo.expenses());
    EXPECT_EQ(ids(list), (std::vector<std::string>{phoneId, rentId}));
    EXPECT_EQ(list[1].name, "Rent, new lease");
    EXPECT_EQ(list[1].amount, 1300);
}

// A non-empty id that is not in the list is kept as given and appended rather than replaced by a
// UUID. The goal save shows the same rule for goals.
TEST_F(LocalRepositoryTest, UnknownNonEmptyIdIsAppendedUnderThatId) {
    runTask(repo.saveExpense(expense("", "Rent", 1200)));
    runTask(repo.saveExpense(expense("kept-id", "Gym", 30)));
    runTask(repo.saveGoal(goal("goal-1", "Trip")));
    const auto list = runTask(repo.expenses());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].id, "kept-id");
    EXPECT_EQ(list[1].name, "Gym");
    EXPECT_EQ(runTask(repo.goals()).at(0).id, "goal-1");
}

// Pins the exact stored text: members in a fixed order with id last, non-ASCII names stored as raw
// UTF-8 rather than escapes, whole amounts written with .0, and an unset renewal day written as
// null.
TEST_F(LocalRepositoryTest, StoredTextHasMembersInOrderWithIdLastAndKeepsUtf8) {
    Expense rent = expense("e1", "Loyer à Paris", 1200.5);
    rent.category = "Housing";
    rent.currency = "EUR";
    rent.renewalDay = 5;
    runTask(repo.saveExpense(rent));
    runTask(repo.saveExpense(expense("e2", "Gym", 30)));
    SavingsGoal trip = goal("g1", "Kyōto");
    trip.currentAmount = 250;
    trip.monthlyContribution = 100;
    trip.currency = "EUR";
    runTask(repo.saveGoal(trip));
    runTask(repo.recordToday("EUR", 40, 1200));

    EXPECT_EQ(stored(expensesKey),
              "[{\"name\":\"Loyer à Paris\",\"amount\":1200.5,\"category\":\"Housing\",\"currency\":\"EUR\","
              "\"created_date\":\"2026-03-01T14:05:09.123\",\"renewal_day\":5,\"id\":\"e1\"},"
              "{\"name\":\"Gym\",\"amount\":30.0,\"category\":\"Other\",\"currency\":\"USD\","
              "\"created_date\":\"2026-03-01T14:05:09.123\",\"renewal_day\":null,\"id\":\"e2\"}]");
    EXPECT_EQ(stored(goalsKey), "[{\"name\":\"Kyōto\",\"target_amount\":3000.0,\"current_amount\":250.0,"
                                "\"monthly_contribution\":100.0,\"target_date\":\"\",\"currency\":\"EUR\","
                                "\"id\":\"g1\"}]");
    // The history record's date and id are both the clock's local day, 2026-03-01 from the fixture
    // default.
    EXPECT_EQ(stored(historyKey), "[{\"date\":\"2026-03-01\",\"daily_amount\":40.0,\"monthly_total\":1200.0,"
                                  "\"currency\":\"EUR\",\"id\":\"2026-03-01\"}]");
    EXPECT_EQ(runTask(repo.expenses()).at(0).name, "Loyer à Paris");
    EXPECT_EQ(runTask(repo.goals()).at(0).name, "Kyōto");
}

// Records on 28 February, then twice on 1 March. The second record of 1 March replaces the first,
// figures and currency included, so two records remain in date order.
TEST_F(LocalRepositoryTest, SecondRecordOfTheDayReplacesTheFirstAtTheEnd) {
    setNow(localTime(2026, 2, 28, 20, 0, 0, 0));
    runTask(repo.recordToday("EUR", 10, 300));
    setNow(localTime(2026, 3, 1, 9, 0, 0, 0));
    runTask(repo.recordToday("EUR", 20, 600));
    runTask(repo.recordToday("USD", 30, 900));

    // this-> is needed because the local named stored already hides the member function inside its
    // own initializer.
    const auto stored = Json::parse(this->stored(historyKey));
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0]["date"], "2026-02-28");
    EXPECT_EQ(stored[1]["date"], "2026-03-01");
    EXPECT_EQ(stored[1]["daily_amount"], 30.0);
    EXPECT_EQ(stored[1]["currency"], "USD");
}

// The last moment of 28 March and a moment after midnight fall on different local days, so each
// gets a record; history lists the newer one first.
TEST_F(LocalRepositoryTest, JustAfterLocalMidnightTheNewDayGetsItsOwnRecord) {
    setNow(localTime(2026, 3, 28, 23, 59, 59, 999999));
    runTask(repo.recordToday("EUR", 10, 300));
    setNow(localTime(2026, 3, 29, 0, 0, 0, 1000));
    runTask(repo.recordToday("EUR", 20, 600));

    const auto history = runTask(repo.history(400));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].date, "2026-03-29");
    EXPECT_EQ(history[0].dailyAmount, 20);
    EXPECT_EQ(history[1].date, "2026-03-28");
    EXPECT_EQ(history[1].dailyAmount, 10);
}

// Cases: with 500 stored and 400 asked, the 400 latest come back; asking for more than the 3
// stored gives all 3; a count of 0 or -1 gives none.
TEST_F(LocalRepositoryTest, HistoryGivesTheLatestDaysFirstWhateverTheStoredOrder) {
    struct Case {
        int stored;
        int count;
        std::size_t expected;
    };
    for (const Case c : {Case{500, 400, 400}, Case{3, 400, 3}, Case{3, 0, 0}, Case{3, -1, 0}}) {
        SCOPED_TRACE(std::to_string(c.stored) + " stored, " + std::to_string(c.count) + " asked");
        const Date first = std::chrono::year(2024) / std::chrono::January / 1;
        std::vector<std::string> dates;
        for (int i = 0; i < c.stored; ++i) {
            dates.push_back(dateKey(addDays(first, i)));
        }
        std::vector<std::string> shuffled = dates;
        // The fixed seed 7 makes the shuffle repeat across runs while still putting the dates out
        // of order.
        std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
        Json list = Json::array();
        for (const auto& date : shuffled) {
            list.push_back({{"date", date},
                            {"daily_amount", 1},
                            {"monthly_total", 30},
                            {"currency", "EUR"},
                            {"id", date}});
        }
        // Written straight into the store, bypassing the repository, and replacing the list left
        // by the previous case.
        store->put(historyKey, QString::fromStdString(list.dump()));

        const auto history = runTask(repo.history(c.count));
        ASSERT_EQ(history.size(), c.expected);
        for (std::size_t i = 0; i < history.size(); ++i) {
            // dates is ascending, so the i-th result must be the i-th latest day; with 3 stored,
            // that is the third, then the second, then the first.
            EXPECT_EQ(history[i].date, dates[dates.size() - 1 - i]);
        }
    }
}

// A history record alone leaves the repository empty; only a goal or an expense makes it
// non-empty.
TEST_F(LocalRepositoryTest, IsEmptyLooksAtExpensesAndGoalsOnly) {
    runTask(repo.recordToday("EUR", 10, 300));
    EXPECT_TRUE(repo.isEmpty());

    runTask(repo.saveGoal(goal("", "Trip")));
    EXPECT_FALSE(repo.isEmpty());

    const auto goals = runTask(repo.goals());
    // The goal is deleted before the expense is saved, so the last check rests on the expense
    // alone.
    runTask(repo.deleteGoal(goals.at(0).id));
    runTask(repo.saveExpense(expense("", "Rent", 1200)));
    EXPECT_FALSE(repo.isEmpty());
}

TEST_F(LocalRepositoryTest, DeleteRemovesOnlyThatIdAndAnUnknownIdRewritesTheListUnchanged) {
    runTask(repo.saveExpense(expense("a", "Rent", 1200)));
    runTask(repo.saveExpense(expense("b", "Gym", 30)));
    runTask(repo.saveGoal(goal("g", "Trip")));

    const std::string before = stored(expensesKey);
    const int writes = store->writeCount(expensesKey);
    // An unknown id changes nothing in the text, yet the list is still written once more.
    runTask(repo.deleteExpense("missing"));
    EXPECT_EQ(stored(expensesKey), before);
    EXPECT_EQ(store->writeCount(expensesKey), writes + 1);

    runTask(repo.deleteExpense("a"));
    EXPECT_EQ(ids(runTask(repo.expenses())), std::vector<std::string>{"b"});
    runTask(repo.deleteGoal("g"));
    EXPECT_TRUE(runTask(repo.goals()).empty());
}

// clear on an empty repository succeeds. After data has been saved, it removes exactly the three
// list keys and leaves the unrelated lang key.
TEST_F(LocalRepositoryTest, ClearRemovesTheThreeListsAndNothingElse) {
    runTask(repo.clear());
    EXPECT_TRUE(repo.isEmpty());

    store->put(QStringLiteral("lang"), QStringLiteral("fr"));
    runTask(repo.saveExpense(expense("", "Rent", 1200)));
    runTask(repo.saveGoal(goal("", "Trip")));
    runTask(repo.recordToday("EUR", 40, 1200));
    runTask(repo.clear());
    for (const auto& key : {expensesKey, goalsKey, historyKey}) {
        EXPECT_FALSE(store->contains(key)) << key.toStdString();
    }
    EXPECT_EQ(store->getString(QStringLiteral("lang")), QStringLiteral("fr"));
}

// Reads and changes follow the stored text, whoever changed it since the last read.
TEST_F(LocalRepositoryTest, ReadsAndChangesSeeWritesMadeBesideTheRepository) {
    struct Case {
        const char* what;
        std::function<void(MemoryKvStore&, LocalRepository&)> change;
        std::vector<std::string> expected;
    };
    // Each case changes the shared store after first has read it, either through a second
    // repository or by replacing the text directly.
    const std::vector<Case> cases{
        {"another repository saves",
         [](MemoryKvStore&, LocalRepository& other) { runTask(other.saveExpense(expense("b", "Gym", 30))); },
         {"a", "b"}},
        {"another repository clears",
         [](MemoryKvStore&, LocalRepository& other) { runTask(other.clear()); },
         {}},
        {"the text is replaced",
         [](MemoryKvStore& s, LocalRepository&) {
             // A record holding only a name and an id reads without error, so first then sees just
             // t.
             s.put(expensesKey, QStringLiteral("[{\"name\":\"Tax\",\"id\":\"t\"}]"));
         },
         {"t"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto shared = std::make_shared<MemoryKvStore>();
        LocalRepository first(shared, [now = now] { return *now; });
        LocalRepository other(shared, [now = now] { return *now; });
        runTask(first.saveExpense(expense("a", "Rent", 1200)));
        ASSERT_EQ(runTask(first.expenses()).size(), 1u);

        c.change(*shared, other);
        // first's next read follows the changed store text rather than its own earlier read.
        EXPECT_EQ(ids(runTask(first.expenses())), c.expected);
        // first saves onto the changed list, which other then reads with c appended; in the first
        // case that is a, b, c.
        runTask(first.saveExpense(expense("c", "Phone", 20)));
        auto withSave = c.expected;
        withSave.push_back("c");
        EXPECT_EQ(ids(runTask(other.expenses())), withSave);
    }
}

// With every store write failing, saves, records and clear each throw the store's own WriteError
// unchanged.
TEST_F(LocalRepositoryTest, AFailedStoreWriteFailsTheOperationWithTheStoreError) {
    store->setWritesFail(true);
    EXPECT_THROW(runTask(repo.saveExpense(expense("", "Rent", 1200))), MemoryKvStore::WriteError);
    EXPECT_THROW(runTask(repo.recordToday("EUR", 40, 1200)), MemoryKvStore::WriteError);
    EXPECT_THROW(runTask(repo.clear()), MemoryKvStore::WriteError);
}

// JSON has no infinity: what was written as null would read back as 0.
TEST_F(LocalRepositoryTest, NonFiniteFiguresAreNeverStored) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    runTask(repo.saveExpense(expense("e1", "Rent", 1200)));
    runTask(repo.recordToday("USD", 40, 1200));
    const std::string expenses = stored(expensesKey);
    const std::string history = stored(historyKey);

    // Non-finite figures throw std::domain_error, both for a new id and when replacing e1.
    EXPECT_THROW(runTask(repo.saveExpense(expense("e2", "Car", inf))), std::domain_error);
    EXPECT_THROW(runTask(repo.saveExpense(expense("e1", "Rent", nan))), std::domain_error);
    SavingsGoal g = goal("g1", "Trip");
    g.currentAmount = inf;
    EXPECT_THROW(runTask(repo.saveGoal(g)), std::domain_error);
    EXPECT_THROW(runTask(repo.recordToday("USD", inf, inf)), std::domain_error);

    // The earlier texts are unchanged, and the goals key was never created at all.
    EXPECT_EQ(stored(expensesKey), expenses);
    EXPECT_EQ(stored(historyKey), history);
    EXPECT_EQ(stored(goalsKey), "");
    // history(1) still returns the 40 recorded before the refused replacement.
    const auto today = runTask(repo.history(1));
    ASSERT_EQ(today.size(), 1u);
    EXPECT_EQ(today.front().dailyAmount, 40);
}

// A list that cannot be read fails its reads and its changes, and its stored
// value stays exactly as it was.
TEST_F(LocalRepositoryTest, DamagedListFailsReadsAndChangesAndIsNeverRewritten) {
    // StoredList cases are text that is not a JSON array of objects each holding a text id, or a
    // value that is not text; MapType cases parse but hold a member of the wrong type.
    enum class Error { StoredList, MapType };
    struct Case {
        const char* what;
        QString key;
        MemoryKvStore::Value value;
        Error error;
    };
    using Operation = std::function<QCoro::Task<void>(LocalRepository&)>;
    // Every read and every change on each key, including saves with a new id and with an id
    // already in the list.
    const std::map<QString, std::vector<Operation>> operations{
        {expensesKey,
         {[](LocalRepository& r) { return discard(r.expenses()); },
          [](LocalRepository& r) { return r.saveExpense(expense("", "New", 1)); },
          [](LocalRepository& r) { return r.saveExpense(expense("a", "New", 1)); },
          [](LocalRepository& r) { return r.deleteExpense("a"); }}},
        {goalsKey,
         {[](LocalRepository& r) { return discard(r.goals()); },
          [](LocalRepository& r) { return r.saveGoal(goal("", "New")); },
          [](LocalRepository& r) { return r.deleteGoal("g"); }}},
        {historyKey,
         {[](LocalRepository& r) { return discard(r.history(400)); },
          [](LocalRepository& r) { return r.recordToday("EUR", 1, 30); }}},
    };
    const std::vector<Case> cases{
        {"not JSON", expensesKey, QStringLiteral("[{\"name\":\"Rent\",\"id\":\"a\""), Error::StoredList},
        {"not JSON", historyKey, QStringLiteral("garbage"), Error::StoredList},
        {"not an array", expensesKey, QStringLiteral("{\"name\":\"Rent\",\"id\":\"a\"}"), Error::StoredList},
        {"not an array", goalsKey, QStringLiteral("\"[]\""), Error::StoredList},
        {"not an array", historyKey, QStringLiteral("{\"date\":\"2026-02-01\",\"id\":\"2026-02-01\"}"),
         Error::StoredList},
        {"cut after a whole record", historyKey,
         QStringLiteral("[{\"date\":\"2026-02-01\",\"id\":\"2026-02-01\"},{\"date\":\"2026-02-02\""),
         Error::StoredList},
        {"text after the list", historyKey,
         QStringLiteral("[{\"date\":\"2026-02-01\",\"id\":\"2026-02-01\"}]x"), Error::StoredList},
        {"element not an object", historyKey,
         QStringLiteral("[{\"date\":\"2026-02-01\",\"id\":\"2026-02-01\"},7]"), Error::StoredList},
        {"element not an object", goalsKey, QStringLiteral("[{\"name\":\"Trip\",\"id\":\"g\"},\"g2\"]"),
         Error::StoredList},
        {"not a text", goalsKey, qint64(3), Error::StoredList},
        {"element without id", expensesKey, QStringLiteral("[{\"name\":\"Rent\",\"amount\":5}]"),
         Error::StoredList},
        {"id not a text", historyKey, QStringLiteral("[{\"date\":\"2026-02-01\",\"id\":20260201}]"),
         Error::StoredList},
        {"amount is a text", expensesKey,
         QStringLiteral("[{\"name\":\"Rent\",\"amount\":\"12\",\"id\":\"a\"}]"), Error::MapType},
        {"name is a number", goalsKey, QStringLiteral("[{\"name\":7,\"id\":\"g\"}]"), Error::MapType},
        {"daily amount is a text", historyKey,
         QStringLiteral("[{\"date\":\"2026-02-01\",\"daily_amount\":\"x\",\"id\":\"2026-02-01\"}]"),
         Error::MapType},
    };
    for (const auto& c : cases) {
        const auto& ops = operations.at(c.key);
        for (std::size_t i = 0; i < ops.size(); ++i) {
            SCOPED_TRACE(std::string(c.what) + " in " + c.key.toStdString() + ", operation " +
                         std::to_string(i));
            // A fresh store for each operation, so one operation's outcome cannot affect the next.
            auto damaged = std::make_shared<MemoryKvStore>();
            damaged->put(c.key, c.value);
            LocalRepository r(damaged, [now = now] { return *now; });
            if (c.error == Error::StoredList) {
                EXPECT_THROW(runTask(ops[i](r)), StoredListError);
            } else {
                EXPECT_THROW(runTask(ops[i](r)), MapTypeError);
            }
            // Not a single write under the damaged key, and its value, text or integer, is still
            // exactly the one that was put.
            EXPECT_EQ(damaged->writeCount(c.key), 0);
            EXPECT_TRUE(damaged->contains(c.key));
            if (const auto* text = std::get_if<QString>(&c.value)) {
                EXPECT_EQ(damaged->getString(c.key), *text);
            } else {
                EXPECT_EQ(damaged->getInt(c.key), std::get<qint64>(c.value));
            }
        }
    }
}

// A damaged expenses list makes isEmpty throw instead of answering, while goals under their own
// key still save and read normally.
TEST_F(LocalRepositoryTest, DamagedListMakesIsEmptyFailAndLeavesTheOtherListsReadable) {
    store->put(expensesKey, QStringLiteral("[oops"));
    runTask(repo.saveGoal(goal("g", "Trip")));
    EXPECT_THROW((void)repo.isEmpty(), StoredListError);
    EXPECT_EQ(runTask(repo.goals()).size(), 1u);
    EXPECT_EQ(stored(expensesKey), "[oops");
}

} // namespace
} // namespace tallowick
