// CloudRepository's cases, run on every cloud backend the tests can start.

#include "data/cloud_repository.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cloud_backends.h"
#include "data/local_repository.h"
#include "support/memory_kv_store.h"
#include "support/run_task.h"

namespace tallowick {
namespace {

using platform::CloudFields;
using platform::CloudSource;
using platform::CloudValue;
using test::runTask;

// Gives 12:00 local time on the given date, used below as the repository's fixed clock.
TimePoint localNoon(int year, unsigned month, unsigned day) {
    return fromLocal(
        {std::chrono::year(year) / std::chrono::month(month) / std::chrono::day(day), 12, 0, 0, 0});
}

// An expense with amount 10 and the given creation text; an empty id leaves the repository to
// choose one.
Expense expense(std::string name, std::string created, std::string id = {}) {
    Expense e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.amount = 10;
    e.createdDate = std::move(created);
    return e;
}

// "2025-01-01" plus n days.
std::string dayKey(int n) {
    // The arithmetic runs on sys_days, so month and year ends roll over: dayKey(31) is 2025-02-01
    // and dayKey(399) is 2026-02-04.
    const auto day = std::chrono::sys_days(std::chrono::year(2025) / 1 / 1) + std::chrono::days(n);
    const std::chrono::year_month_day ymd(day);
    char text[16];
    // The fields are zero-padded, so the keys sort as text in date order.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(ymd.year()), unsigned(ymd.month()),
                  unsigned(ymd.day()));
    return text;
}

// The fields of a burn-history document; monthly_total is daily * 30, so a daily amount of 2 gives
// 60.
CloudFields record(const std::string& date, double daily) {
    return {{"date", date}, {"daily_amount", daily}, {"monthly_total", daily * 30}, {"currency", "USD"}};
}

class CloudRepositoryCases : public ::testing::TestWithParam<test::CloudBackendFactory> {
  protected:
    // Every test gets a new backend and two clients of one account. The repository runs on device,
    // while other acts as a second device that writes or reads on its own.
    void SetUp() override {
        test::ensureCoreApplication();
        backend = GetParam().make();
        // A factory may return nothing when its backend cannot start here, and then the test is
        // skipped.
        if (!backend)
            GTEST_SKIP() << GetParam().name << " cannot run here";
        device = backend->client();
        other = backend->client();
        uid = backend->uid();
        repo = std::make_shared<CloudRepository>(device, uid.toStdString(), clock);
    }

    // Builds a path under the user's document; with the in-memory uid u1, path("expenses/e1")
    // gives users/u1/expenses/e1.
    QString path(const char* rest) const {
        return QStringLiteral("users/") + uid + QLatin1Char('/') + QLatin1String(rest);
    }

    std::unique_ptr<test::CloudBackend> backend;
    std::shared_ptr<platform::CloudDocuments> device; // the one under test
    std::shared_ptr<platform::CloudDocuments> other;  // another device of the same account
    QString uid;
    // A fixed clock, so "today" is 2026-03-01 in every run.
    Clock clock = [] { return localNoon(2026, 3, 1); };
    std::shared_ptr<CloudRepository> repo;
};

TEST_P(CloudRepositoryCases, ExpensesComeByCreationTimeWhateverTheOrderOfSaving) {
    // The expenses are saved in the order b, c, a, and the list must come back sorted by
    // createdDate.
    runTask(repo->saveExpense(expense("b", "2026-02-02T10:00:00.000")));
    runTask(repo->saveExpense(expense("c", "2026-03-01T09:00:00.000")));
    runTask(repo->saveExpense(expense("a", "2026-01-15T08:30:00.000")));
    std::vector<std::string> names;
    for (const Expense& e : runTask(repo->expenses()))
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    // Another device reads the same order; the ids are the documents'.
    const auto seen = runTask(CloudRepository(other, uid.toStdString(), clock).expenses());
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, "a");
    EXPECT_EQ(seen[0].id.size(), 20u);
}

TEST_P(CloudRepositoryCases, AnIdWithoutADocumentCreatesIt) {
    // An id given with no document behind it becomes the document's id; it is not replaced.
    runTask(repo->saveExpense(expense("Rent", "2026-01-01T00:00:00.000", "kept-id")));
    const auto doc = runTask(other->getDocument(path("expenses/kept-id"), CloudSource::standard));
    ASSERT_TRUE(doc.exists);
    EXPECT_EQ(*doc.fields.find("name"), CloudValue("Rent"));
    EXPECT_FALSE(doc.fields.contains("id")); // the id is the document's, not a field
    const auto list = runTask(repo->expenses(false));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].id, "kept-id");

    // An id containing a slash, or equal to "..", is refused with invalid_argument.
    EXPECT_THROW(runTask(repo->saveExpense(expense("x", "2026-01-01T00:00:00.000", "a/b"))),
                 std::invalid_argument);
    EXPECT_THROW(runTask(repo->deleteGoal("..")), std::invalid_argument);
}

TEST_P(CloudRepositoryCases, FiveHundredRecordsGiveTheFourHundredLatest) {
    // The other device writes days 0 to 499, and each day's daily amount equals n.
    for (int n = 0; n < 500; ++n)
        runTask(other->set(path("burnHistory/") + QString::fromStdString(dayKey(n)), record(dayKey(n), n)));
    // The 400 latest come newest first: day 499 down to day 100.
    const auto history = runTask(repo->history(400));
    ASSERT_EQ(history.size(), 400u);
    EXPECT_EQ(history.front().date, dayKey(499));
    EXPECT_EQ(history.back().date, dayKey(100));
}

TEST_P(CloudRepositoryCases, FirstSnapshotsGiveNoEventLaterChangesDo) {
    runTask(other->set(path("expenses/e1"), {{"name", "x"}}));
    runTask(other->set(path("savingsGoals/g1"), {{"name", "y"}}));
    int events = 0;
    const auto stream = repo->changes();
    // Listening starts after e1 and g1 already exist, so the listeners' first snapshots must not
    // be counted as events.
    ChangeSubscription subscription = stream->listen([&] { ++events; });
    // A change of another device, then one of this application, then a record.
    runTask(other->set(path("expenses/e2"), {{"name", "z"}}));
    // The three events come from three sources: another device's write, this repository's saveGoal
    // and recordToday. Each wait is bounded by waitFor.
    ASSERT_TRUE(test::waitFor([&] { return events >= 1; }));
    runTask(repo->saveGoal(SavingsGoal{"", "Trip", 100, 0, 10, "USD"}));
    ASSERT_TRUE(test::waitFor([&] { return events >= 2; }));
    runTask(repo->recordToday("USD", 1, 30));
    ASSERT_TRUE(test::waitFor([&] { return events >= 3; }));
    // Settling before the count catches any extra event that was still on its way.
    backend->settle();
    EXPECT_EQ(events, 3);

    runTask(subscription.cancel());
    runTask(other->set(path("expenses/e3"), {{"name", "after"}}));
    runTask(other->set(path("savingsGoals/g3"), {{"name", "after"}}));
    runTask(other->set(path("burnHistory/2026-03-02"), record("2026-03-02", 2)));
    backend->settle();
    EXPECT_EQ(events, 3); // all three listeners stopped
    // Cancelling the subscription must also release the cloud listeners, and the backend checks
    // this where it can tell.
    backend->expectNoListeners(*device);
}

TEST_P(CloudRepositoryCases, ImportKeepsTheDevicesDayAndCopiesThe365Latest) {
    // Device-side storage, where LocalRepository keeps its lists as JSON text under its keys.
    auto prefs = std::make_shared<test::MemoryKvStore>();
    // 400 days on the device, the newest on 2026-02-04; the account already holds that day.
    Json days = Json::array();
    for (int n = 0; n < 400; ++n) {
        // The device holds days 0 to 399 in EUR, and each day's date is also its id.
        Json r = BurnRecord{dayKey(n), double(n), n * 30.0, "EUR"}.toMap();
        r["id"] = dayKey(n);
        days.push_back(r);
    }
    prefs->put(LocalRepository::historyKey, QString::fromStdString(days.dump()));
    Json expenses = Json::array();
    Json e = expense("Rent", "2026-01-01T00:00:00.000").toMap();
    e["id"] = "device-id";
    expenses.push_back(e);
    prefs->put(LocalRepository::expensesKey, QString::fromStdString(expenses.dump()));
    // The account already holds days 399 and 0 in USD with an amount of 1. Day 399 overlaps the
    // device's data, while day 0 falls outside the 365 that get copied.
    runTask(other->set(path("burnHistory/") + QString::fromStdString(dayKey(399)), record(dayKey(399), 1)));
    runTask(other->set(path("burnHistory/") + QString::fromStdString(dayKey(0)), record(dayKey(0), 1)));

    auto local = std::make_shared<LocalRepository>(prefs, clock);
    // Copies the local data into the cloud account and afterwards empties the local repository.
    runTask(repo->importFrom(local));

    const auto kept = runTask(other->getDocument(path("burnHistory/") + QString::fromStdString(dayKey(399)),
                                                 CloudSource::standard));
    // For the shared day, the device's 399 in EUR replaced the account's 1 in USD.
    EXPECT_EQ(*kept.fields.find("daily_amount"), CloudValue(399.0));
    EXPECT_EQ(*kept.fields.find("currency"), CloudValue("EUR"));
    const auto account = runTask(CloudRepository(other, uid.toStdString(), clock).history(400));
    // 365 copied (days 35..399) plus the account's own day 0.
    ASSERT_EQ(account.size(), 366u);
    // Newest first, so index 364 is the oldest copied day (399 - 364 = 35) and index 365 is the
    // account's own day 0.
    EXPECT_EQ(account[364].date, dayKey(35));
    EXPECT_EQ(account[365].dailyAmount, 1.0);
    const auto copied = runTask(repo->expenses());
    ASSERT_EQ(copied.size(), 1u);
    // The imported expense is a new document with a new id, but it keeps its createdDate.
    EXPECT_NE(copied[0].id, "device-id"); // a new document
    EXPECT_EQ(copied[0].createdDate, "2026-01-01T00:00:00.000");
    EXPECT_TRUE(local->isEmpty());
    EXPECT_TRUE(runTask(local->history(400)).empty());
}

// Each instantiation is named after its backend, such as InMemory.
INSTANTIATE_TEST_SUITE_P(Backends, CloudRepositoryCases, ::testing::ValuesIn(test::cloudBackends()),
                         [](const auto& info) { return info.param.name; });

} // namespace
} // namespace tallowick
