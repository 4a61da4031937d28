/*
 * Stores a user's records as documents of the cloud database under users/{uid}, one collection per
 * record kind. Reads go through get, which chooses cache or service, and turn each document's
 * fields into a record through the JSON map forms. Writes either add a document under a new id or
 * set one at a path built from a checked segment. changes merges listeners on the three
 * collections into one ChangeStream whose cancel hook stops them, and importFrom moves a device
 * store's records into the account before clearing it.
 */
#include "data/cloud_repository.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "data/local_repository.h"

namespace tallowick {

namespace {

constexpr int historyLimit = 400;
constexpr int importedDays = 365;

// An id from data becomes one path segment, never more: "a/b" or ".." must not reach another
// document.
QString segment(const std::string& id) {
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos)
        throw std::invalid_argument("not a document id: \"" + id + "\"");
    return QString::fromStdString(id);
}

// Held by the stream's cancel hook, which keeps the three listeners alive until cancelInOrder
// stops and clears them.
struct Listeners {
    std::vector<std::unique_ptr<platform::CloudListener>> all;
};

// Each listener's cancel is awaited before the next starts; the vector is cleared only after all
// have finished.
QCoro::Task<void> cancelInOrder(std::shared_ptr<Listeners> listeners) {
    for (auto& listener : listeners->all)
        co_await listener->cancel();
    listeners->all.clear();
}

} // namespace

// The uid goes into every path, so it is checked as a segment here, and a bad one throws
// std::invalid_argument from the constructor.
CloudRepository::CloudRepository(std::shared_ptr<platform::CloudDocuments> db, std::string uid, Clock clock)
    : db_(std::move(db)), uid_(std::move(uid)), clock_(std::move(clock)) {
    (void)segment(uid_);
}

// uid u1 and name expenses give users/u1/expenses.
QString CloudRepository::collection(const char* name) const {
    return QStringLiteral("users/") + QString::fromStdString(uid_) + QLatin1Char('/') + QLatin1String(name);
}

// query is moved only into the last read, so the cache attempt leaves it whole for the fallback;
// any exception from the cache read, not just a miss, leads to the standard read.
QCoro::Task<platform::QuerySnapshot> CloudRepository::get(platform::CloudQuery query, bool fresh) {
    if (!fresh) {
        try {
            co_return co_await db_->getQuery(query, platform::CloudSource::cache);
        } catch (...) {
            // The cache cannot answer: ask as a fresh read does.
        }
    }
    co_return co_await db_->getQuery(std::move(query), platform::CloudSource::standard);
}

QCoro::Task<std::vector<Expense>> CloudRepository::expenses(bool fresh) {
    const platform::QuerySnapshot snapshot =
        co_await get(platform::CloudQuery::of(collection("expenses")), fresh);
    std::vector<Expense> list;
    list.reserve(snapshot.documents.size());
    // A document whose fields are not an Expense map throws MapTypeError and fails the whole read.
    for (const platform::DocumentSnapshot& d : snapshot.documents)
        list.push_back(Expense::fromMap(d.id.toStdString(), platform::toJson(d.fields)));
    // The ISO-8601 creation texts sort as the times they name.
    std::stable_sort(list.begin(), list.end(),
                     [](const Expense& a, const Expense& b) { return a.createdDate < b.createdDate; });
    co_return list;
}

QCoro::Task<std::vector<SavingsGoal>> CloudRepository::goals(bool fresh) {
    const platform::QuerySnapshot snapshot =
        co_await get(platform::CloudQuery::of(collection("savingsGoals")), fresh);
    std::vector<SavingsGoal> list;
    list.reserve(snapshot.documents.size());
    for (const platform::DocumentSnapshot& d : snapshot.documents)
        list.push_back(SavingsGoal::fromMap(d.id.toStdString(), platform::toJson(d.fields)));
    co_return list;
}

// count is not used. The YYYY-MM-DD dates order as text the same way they order as days, so
// descending date puts the newest day first.
QCoro::Task<std::vector<BurnRecord>> CloudRepository::history(int /*count*/, bool fresh) {
    const platform::CloudQuery query = platform::CloudQuery::of(collection("burnHistory"))
                                           .orderBy("date", platform::CloudQuery::Direction::descending)
                                           .limitTo(historyLimit);
    const platform::QuerySnapshot snapshot = co_await get(query, fresh);
    std::vector<BurnRecord> list;
    list.reserve(snapshot.documents.size());
    for (const platform::DocumentSnapshot& d : snapshot.documents)
        list.push_back(BurnRecord::fromMap(platform::toJson(d.fields)));
    co_return list;
}

QCoro::Task<void> CloudRepository::saveExpense(Expense expense) {
    platform::CloudFields fields = platform::fieldsFromJson(expense.toMap());
    // toMap leaves the id out, so the fields written are the same either way; only add versus set
    // at a path differs.
    if (expense.id.empty()) {
        (void)co_await db_->add(collection("expenses"), std::move(fields));
        co_return;
    }
    const QString path = collection("expenses") + QLatin1Char('/') + segment(expense.id);
    co_await db_->set(path, std::move(fields));
}

QCoro::Task<void> CloudRepository::deleteExpense(std::string id) {
    const QString path = collection("expenses") + QLatin1Char('/') + segment(id);
    co_await db_->deleteDocument(path);
}

QCoro::Task<void> CloudRepository::saveGoal(SavingsGoal goal) {
    platform::CloudFields fields = platform::fieldsFromJson(goal.toMap());
    if (goal.id.empty()) {
        (void)co_await db_->add(collection("savingsGoals"), std::move(fields));
        co_return;
    }
    const QString path = collection("savingsGoals") + QLatin1Char('/') + segment(goal.id);
    co_await db_->set(path, std::move(fields));
}

QCoro::Task<void> CloudRepository::deleteGoal(std::string id) {
    const QString path = collection("savingsGoals") + QLatin1Char('/') + segment(id);
    co_await db_->deleteDocument(path);
}

QCoro::Task<void> CloudRepository::recordToday(std::string currency, double dailyAmount,
                                               double monthlyTotal) {
    BurnRecord record;
    // The day's key is the document id, so a second call on the same day overwrites that day's
    // document.
    record.date = todayKey(clock_);
    record.dailyAmount = dailyAmount;
    record.monthlyTotal = monthlyTotal;
    record.currency = std::move(currency);
    const QString path = collection("burnHistory") + QLatin1Char('/') + segment(record.date);
    co_await db_->set(path, platform::fieldsFromJson(record.toMap()));
}

std::shared_ptr<ChangeStream> CloudRepository::changes() {
    auto listeners = std::make_shared<Listeners>();
    // The callbacks hold only a weak reference, because the stream's hook owns the listeners that
    // own the callbacks; a strong one would form a cycle keeping all of them alive.
    auto stream = std::make_shared<ChangeStream>([listeners] { return cancelInOrder(listeners); });
    const std::weak_ptr<ChangeStream> target = stream;
    for (const char* name : {"expenses", "savingsGoals", "burnHistory"}) {
        // Each collection has its own flag, so each skips only its own first snapshot.
        auto first = std::make_shared<bool>(true);
        listeners->all.push_back(db_->listenQuery(
            platform::CloudQuery::of(collection(name)),
            [target, first](const platform::QuerySnapshot&) {
                if (std::exchange(*first, false))
                    return;
                // Once the stream is gone, the snapshot is dropped.
                if (const auto s = target.lock())
                    s->add();
            },
            // An error is dropped; the other two collections go on.
            [](const platform::CloudError&) {}));
    }
    return stream;
}

// Expenses and goals go through add, so the device ids are not kept and each run creates new
// documents; days go through set by date and replace the account's record for that date.
QCoro::Task<void> CloudRepository::importFrom(std::shared_ptr<LocalRepository> device) {
    const std::vector<Expense> expenses = co_await device->expenses();
    for (const Expense& e : expenses)
        (void)co_await db_->add(collection("expenses"), platform::fieldsFromJson(e.toMap()));
    const std::vector<SavingsGoal> goals = co_await device->goals();
    for (const SavingsGoal& g : goals)
        (void)co_await db_->add(collection("savingsGoals"), platform::fieldsFromJson(g.toMap()));
    const std::vector<BurnRecord> days = co_await device->history(importedDays);
    for (const BurnRecord& r : days) {
        const QString path = collection("burnHistory") + QLatin1Char('/') + segment(r.date);
        co_await db_->set(path, platform::fieldsFromJson(r.toMap()));
    }
    // Reached only after every write has succeeded; an error thrown earlier skips it.
    co_await device->clear();
}

} // namespace tallowick
