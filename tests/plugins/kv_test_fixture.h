#pragma once
// Event loop and task helpers for the key-value store tests.

#include <chrono>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include <QByteArray>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>
#include <qcoro/qcorotask.h>

namespace kvtest {

// One application object for the whole test program, whichever test needs it first.
inline void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "plugins_tests";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv); // lives until the program ends
}

// Runs the event loop until `done` holds; false when it still does not after
// a generous bound (a hang fails the test instead of blocking it).
inline bool runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(std::chrono::seconds(20));
    while (!done() && guard.isActive())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

// Runs the current test again in a child of this program, with `variable` naming
// `folder` (the child sees it and does the part that needs its own process limits),
// and gives what the child printed once it has ended well.
inline void runThisTestInAChild(const char* variable, const QString& folder, QByteArray& said) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(variable), folder);
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=%1.%2")
                     .arg(QString::fromLatin1(info->test_suite_name()), QString::fromLatin1(info->name()))});
    ASSERT_TRUE(child.waitForStarted());
    ASSERT_TRUE(child.waitForFinished(120000)) << "the limited child did not end";
    said = child.readAll();
    std::cout << said.toStdString();
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << "the limited child failed";
}

// A test in two processes. In the child (where `variable` is set) it runs `limited` on the
// folder named there and gives nothing; in the test's own process it runs the test again in
// a child on `folder` and gives what the child printed (nothing when that failed).
inline std::optional<QByteArray> saidByLimitedChild(const char* variable, const QString& folder,
                                                    const std::function<void(const QString&)>& limited) {
    if (const QString given = qEnvironmentVariable(variable); !given.isEmpty()) {
        limited(given);
        return std::nullopt;
    }
    QByteArray said;
    runThisTestInAChild(variable, folder, said);
    if (testing::Test::HasFatalFailure())
        return std::nullopt;
    return said;
}

struct Outcome {
    bool finished = false;
    std::optional<std::string> error;
};

inline QCoro::Task<void> observe(QCoro::Task<void> task, Outcome* outcome) {
    try {
        co_await task;
    } catch (const std::exception& e) {
        outcome->error = e.what();
    }
    outcome->finished = true;
}

// Waits for the task; gives its outcome.
inline Outcome finish(QCoro::Task<void> task) {
    Outcome outcome;
    auto watcher = observe(std::move(task), &outcome);
    EXPECT_TRUE(runUntil([&] { return outcome.finished; })) << "the task never completed";
    return outcome;
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

class KvTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { ensureApplication(); }
};

} // namespace kvtest
