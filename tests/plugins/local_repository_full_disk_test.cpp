// The device repository on the real store, on a disk that refuses to grow: a
// file-size limit (RLIMIT_FSIZE) in a child process of this test program, as in
// kv_store_full_disk_test.cpp. A change of a list that fails must not reach the
// disk inside a later change of the same list that was issued while it waited.

#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "data/local_repository.h"
#include "kv_store/json_kv_store.h"
#include "kv_test_fixture.h"
#include "store_file_reference.h"

namespace {

using tallowick::Expense;
using tallowick::LocalRepository;
using tallowick::plugins::JsonKeyValueStore;

constexpr char kLimitedDirVariable[] = "TALLOWICK_REPO_LIMITED_DIR";
constexpr rlim_t kFileLimit = 64 * 1024;

Expense expense(std::string id, std::string name) {
    Expense e;
    e.id = std::move(id);
    e.name = std::move(name);
    e.amount = 10;
    e.createdDate = "2026-03-01T14:05:09.123";
    return e;
}

// Two of them do not fit under the limit; one does.
std::string largeName(char fill) {
    return std::string(kFileLimit * 5 / 8, fill);
}

tallowick::TimePoint noon() {
    return tallowick::fromLocal({std::chrono::year(2026) / 3 / 1, 12, 0, 0, 0});
}

// What the repository reads now (the device store answers from memory).
std::vector<Expense> expensesNow(LocalRepository& repo) {
    std::vector<Expense> result;
    kvtest::Outcome read;
    auto reader = kvtest::observe(
        [](LocalRepository& r, std::vector<Expense>* out) -> QCoro::Task<void> {
            *out = co_await r.expenses();
        }(repo, &result),
        &read);
    EXPECT_TRUE(read.finished && !read.error) << read.error.value_or("");
    return result;
}

std::vector<std::string> ids(const std::vector<Expense>& list) {
    std::vector<std::string> result;
    for (const Expense& e : list)
        result.push_back(e.id + ":" + e.name.substr(0, 8));
    return result;
}

// The ids of the expense list in the settings file.
std::vector<std::string> idsOnDisk(const QString& folder) {
    const auto values =
        storetest::valuesByNlohmann(kvtest::readFile(folder + QStringLiteral("/settings.json")));
    EXPECT_TRUE(values.has_value()) << "the settings file does not parse";
    if (!values)
        return {};
    const auto found = values->find(LocalRepository::expensesKey);
    if (found == values->end())
        return {};
    const QString* text = std::get_if<QString>(&found->second);
    EXPECT_NE(text, nullptr) << "the expense list is not a text";
    if (!text)
        return {};
    std::vector<std::string> result;
    for (const auto& element : nlohmann::json::parse(text->toStdString()))
        result.push_back(element.at("id").get<std::string>() + ":" +
                         element.at("name").get<std::string>().substr(0, 8));
    return result;
}

struct Case {
    const char* what;
    // Issued while the refused save's write is on its way to the disk.
    std::function<QCoro::Task<void>(LocalRepository&)> second;
    std::vector<std::string> expected;
};

std::vector<Case> cases() {
    return {
        {"a save that shrinks the large expense",
         [](LocalRepository& repo) { return repo.saveExpense(expense("big", "Gym")); },
         {"big:Gym"}},
        {"a deletion of the large expense",
         [](LocalRepository& repo) { return repo.deleteExpense("big"); },
         {}},
    };
}

void runLimited(const QString& root) {
    ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead of ending us
    rlimit unlimited{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    // The soft limit only, so that it can be lifted again without privileges.
    const rlimit limited{std::min(kFileLimit, unlimited.rlim_max), unlimited.rlim_max};
    int round = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const QString folder = QDir(root).filePath(QString::number(round++));
        {
            auto store = std::make_shared<JsonKeyValueStore>(folder);
            LocalRepository repo(store, noon);
            ASSERT_FALSE(kvtest::finish(repo.saveExpense(expense("big", largeName('x')))).error);
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

            kvtest::Outcome refused;
            kvtest::Outcome accepted;
            auto first = kvtest::observe(repo.saveExpense(expense("new", largeName('n'))), &refused);
            // Starts the write of the first save; the second change comes while it runs.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            auto second = kvtest::observe(c.second(repo), &accepted);
            ASSERT_TRUE(kvtest::runUntil([&] { return refused.finished && accepted.finished; }));

            EXPECT_TRUE(refused.error) << "a write past the file-size limit was reported done";
            EXPECT_FALSE(accepted.error) << accepted.error.value_or("");
            EXPECT_EQ(ids(expensesNow(repo)), c.expected) << "in memory";
            EXPECT_EQ(idsOnDisk(folder), c.expected) << "on disk";
            ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &unlimited), 0);
        }
    }
    std::cout << "limited rounds done" << std::endl;
}

class LocalRepositoryFullDisk : public kvtest::KvTest {};

TEST_F(LocalRepositoryFullDisk, AFailedSaveNeverReachesTheDiskThroughTheNextChangeOfItsList) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::optional<QByteArray> said =
        kvtest::saidByLimitedChild(kLimitedDirVariable, dir.path(), runLimited);
    if (!said)
        return;
    ASSERT_TRUE(said->contains("limited rounds done")) << "the child ran no rounds";

    // The next start reads what the last accepted write left.
    int round = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        auto store = std::make_shared<JsonKeyValueStore>(QDir(dir.path()).filePath(QString::number(round++)));
        LocalRepository repo(store, noon);
        EXPECT_EQ(ids(expensesNow(repo)), c.expected);
    }
}

} // namespace
