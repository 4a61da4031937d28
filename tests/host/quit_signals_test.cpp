// The bound on ending: a program asked to end by a signal whose shutdown then
// hangs ends anyway, once the bound has passed. The program here is this test
// program started again with TALLOWICK_QUIT_HANG_CHILD set: it quits its loop
// on the signal, then never returns from main.

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "quit_signals.h"

namespace {

// Set only in the child's environment; when present, this test program runs runHangingChild
// instead of its tests.
constexpr char kChildVariable[] = "TALLOWICK_QUIT_HANG_CHILD";

// The QuitOnSignals guard with a 200 ms bound makes the signal stop exec, and the loop below then
// keeps main from returning, so only the bound can end the process.
[[noreturn]] void runHangingChild() {
    int argc = 1;
    char name[] = "quit_hang";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    const tallowick::host::QuitOnSignals quit(std::chrono::milliseconds(200));
    // A raw write is not buffered, so the parent reads "ready" at once. It is written only after
    // the guard exists, so a signal sent after it never meets the default action.
    [[maybe_unused]] const auto said = ::write(STDOUT_FILENO, "ready\n", 6);
    QCoreApplication::exec();
    // A shutdown that never finishes.
    while (true)
        std::this_thread::sleep_for(std::chrono::seconds(60));
}

// Runs during static initialisation, before main and the test framework start, so a child process
// never reaches the tests.
[[maybe_unused]] const bool childMode = [] {
    if (qEnvironmentVariableIsSet(kChildVariable))
        runHangingChild();
    return false;
}();

TEST(QuitOnSignals, AShutdownThatHangsEndsOnceTheBoundHasPassed) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(child.waitForStarted());
        while (!child.canReadLine())
            ASSERT_TRUE(child.waitForReadyRead(30000)) << "the child never got ready";
        ASSERT_EQ(child.readLine(), QByteArray("ready\n"));
        // Sent only after "ready", once the guard is in place; sent earlier, the signal would kill
        // the child outright and exitStatus would report a crash.
        ASSERT_EQ(::kill(pid_t(child.processId()), signal), 0);
        ASSERT_TRUE(child.waitForFinished(30000)) << "the hanging shutdown was not cut short";
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        // The child exits on its own with 128 plus the signal number, for example 143 for SIGTERM
        // (15), which is why the status is a normal exit.
        EXPECT_EQ(child.exitCode(), 128 + signal);
        EXPECT_TRUE(child.readAllStandardError().contains("did not end within 200 ms"));
    }
}

TEST(QuitOnSignals, TheBoundIsASettingWithASoundDefault) {
    // A positive number of seconds, fractions included, sets the bound, so "0.5" gives 500 ms.
    // Zero, negative, non-numeric and too large values such as "100000", and an unset variable,
    // all give the default of 5 s.
    const struct {
        const char* value;
        std::chrono::milliseconds wait;
    } cases[] = {{nullptr, std::chrono::seconds(5)},      {"12", std::chrono::seconds(12)},
                 {"0.5", std::chrono::milliseconds(500)}, {"0", std::chrono::seconds(5)},
                 {"-3", std::chrono::seconds(5)},         {"soon", std::chrono::seconds(5)},
                 {"100000", std::chrono::seconds(5)}};
    // Kept so the variable can be restored after the loop. A null array marks it as unset, so it
    // is unset again rather than set to an empty value.
    const QByteArray before = qgetenv("TALLOWICK_QUIT_WAIT");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        if (c.value)
            qputenv("TALLOWICK_QUIT_WAIT", c.value);
        else
            qunsetenv("TALLOWICK_QUIT_WAIT");
        EXPECT_EQ(tallowick::host::QuitOnSignals::quitWait(), c.wait);
    }
    if (before.isNull())
        qunsetenv("TALLOWICK_QUIT_WAIT");
    else
        qputenv("TALLOWICK_QUIT_WAIT", before);
}

} // namespace
