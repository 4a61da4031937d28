// Runs the built program under an X server of its own and treats it as a
// window manager would: finds its window, reads the frame, asks it to close.

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QThread>

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "interface_file.h"
#include "x_session.h"

namespace {

using hosttest::XClient;
using hosttest::XServer;

class Program : public testing::Test {
  protected:
    void SetUp() override {
        const auto description = tallowick::host::readInterfaceFile(QStringLiteral(TALLOWICK_INTERFACE_FILE));
        ASSERT_EQ(description.windows.size(), 1);
        frame_ = description.windows.front().frame;
        title_ = description.windows.front().title.toUtf8();
        ASSERT_TRUE(frame_.isValid());
        ASSERT_FALSE(server_.display().isEmpty()) << "Xvfb did not start";
        x_ = std::make_unique<XClient>(server_.display());
        ASSERT_TRUE(x_->ok());
        ASSERT_TRUE(home_.isValid());
    }

    // The program on the test's home; standard error is kept for the test.
    std::unique_ptr<QProcess> start(const QString& tz = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (!tz.isEmpty())
            environment.insert(QStringLiteral("TZ"), tz);
        environment.insert(QStringLiteral("DISPLAY"), server_.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("TALLOWICK_HOME"), home_.path());
        // A loaded machine must not cut an orderly end short.
        environment.insert(QStringLiteral("TALLOWICK_QUIT_WAIT"), QStringLiteral("60"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(environment);
        program->start(QStringLiteral(TALLOWICK_PROGRAM), {});
        EXPECT_TRUE(program->waitForStarted(10000));
        return program;
    }

    // Waiting on another process here, not on a timer of our own.
    std::optional<xcb_window_t> waitForWindow(const QProcess& program, const QByteArray& title) {
        std::optional<xcb_window_t> window;
        const QDeadlineTimer deadline(30000);
        while (!window && !deadline.hasExpired() && program.state() == QProcess::Running) {
            window = x_->findWindow(title);
            if (!window)
                QThread::msleep(50);
        }
        return window;
    }

    bool waitUntil(const std::function<bool()>& done) {
        const QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired())
            QThread::msleep(50);
        return done();
    }

    XServer server_;
    std::unique_ptr<XClient> x_;
    QTemporaryDir home_;
    QRect frame_;
    QByteArray title_;
};

TEST_F(Program, OpensWithTheInterfaceFilesFrameAndEndsWithStatusZeroWhenClosed) {
    // Debian's default zone: the first plan is written only once the
    // notification service is ready in it.
    auto program = start(QStringLiteral("Etc/UTC"));
    const std::optional<xcb_window_t> window = waitForWindow(*program, title_);
    ASSERT_TRUE(window.has_value()) << "the window did not open";
    EXPECT_EQ(x_->frame(*window), frame_);
    EXPECT_EQ(program->state(), QProcess::Running);
    EXPECT_TRUE(waitUntil([&] {
        return QFile::exists(home_.filePath(QStringLiteral("data/notifications.json")));
    })) << "the notification service never became ready in Etc/UTC";

    x_->askToClose(*window);
    ASSERT_TRUE(program->waitForFinished(30000)) << "the program kept running without its window";
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 0);
}

// A session that logs out, a service manager that stops it, a terminal that
// goes: each signal ends the program as closing its window does.
TEST_F(Program, TermIntAndHangUpEndItAsClosingTheWindowDoes) {
    for (const auto& [signal, name] :
         {std::pair{SIGTERM, "SIGTERM"}, {SIGINT, "SIGINT"}, {SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        auto program = start();
        ASSERT_TRUE(waitForWindow(*program, title_).has_value()) << "the window did not open";
        ASSERT_EQ(::kill(pid_t(program->processId()), signal), 0);
        ASSERT_TRUE(program->waitForFinished(30000)) << "the program kept running";
        EXPECT_EQ(program->exitStatus(), QProcess::NormalExit) << "the signal ended it on the spot";
        EXPECT_EQ(program->exitCode(), 0);
        EXPECT_FALSE(program->readAllStandardError().contains("Tallowick:"));
        EXPECT_FALSE(QFile::exists(home_.filePath(QStringLiteral("config/settings.json.lock"))))
            << "the store was not closed";
    }
}

// Two programs on one home would each rewrite the files from their own memory,
// and the last writer would win: the second start shows the first one instead.
TEST_F(Program, SecondStartOnTheSameHomeBringsTheFirstToTheFrontAndEnds) {
    auto first = start();
    const std::optional<xcb_window_t> window = waitForWindow(*first, title_);
    ASSERT_TRUE(window.has_value()) << "the window did not open";
    const QString settings = home_.filePath(QStringLiteral("config/settings.json"));
    const QByteArray before = [&] {
        QFile file(settings);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    const xcb_window_t cover = x_->coverScreen();
    ASSERT_EQ(x_->stacking().back(), cover);

    auto second = start();
    ASSERT_TRUE(second->waitForFinished(30000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(second->readAllStandardError().contains("Tallowick:"));
    EXPECT_TRUE(waitUntil([&] { return x_->stacking().back() == *window; }))
        << "the first program's window was not brought to the front";
    EXPECT_EQ(first->state(), QProcess::Running);
    QFile file(settings);
    EXPECT_EQ(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray(), before)
        << "the second program touched the store";

    x_->askToClose(*window);
    ASSERT_TRUE(first->waitForFinished(30000));
    EXPECT_EQ(first->exitCode(), 0);
}

TEST_F(Program, LockOfAKilledProgramIsTakenOver) {
    auto killed = start();
    ASSERT_TRUE(waitForWindow(*killed, title_).has_value());
    killed->kill();
    ASSERT_TRUE(killed->waitForFinished(30000));
    ASSERT_TRUE(QFile::exists(home_.filePath(QStringLiteral("config/instance.lock"))));

    auto next = start();
    const std::optional<xcb_window_t> window = waitForWindow(*next, title_);
    ASSERT_TRUE(window.has_value()) << "the lock of the killed program kept the next one from starting";
    x_->askToClose(*window);
    ASSERT_TRUE(next->waitForFinished(30000));
    EXPECT_EQ(next->exitCode(), 0);
    EXPECT_FALSE(next->readAllStandardError().contains("Tallowick:"));
}

TEST_F(Program, ARunningProgramThatDoesNotAnswerIsExplainedInAWindow) {
    // A live process (this test) holds the lock and listens to nobody.
    ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("config")));
    QLockFile held(home_.filePath(QStringLiteral("config/instance.lock")));
    ASSERT_TRUE(held.tryLock(0));

    auto program = start();
    const std::optional<xcb_window_t> window =
        waitForWindow(*program, QByteArrayLiteral("Tallowick is already running"));
    ASSERT_TRUE(window.has_value()) << "the program ended without a word";
    EXPECT_FALSE(QFile::exists(home_.filePath(QStringLiteral("config/settings.json.lock"))))
        << "the store was opened beside the running program";
    x_->askToClose(*window);
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitCode(), 1);
}

// A user who started the program from a menu sees no standard error: a window
// says what is wrong, and the program ends with status 1 once it is closed.
TEST_F(Program, StoreThatCannotBeOpenedIsExplainedInAWindow) {
    ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("config/settings.json")));
    auto program = start();
    const std::optional<xcb_window_t> window =
        waitForWindow(*program, QByteArrayLiteral("Tallowick cannot open its settings"));
    ASSERT_TRUE(window.has_value()) << "no window told what is wrong";
    EXPECT_EQ(program->state(), QProcess::Running) << "the program did not wait for the user";

    x_->askToClose(*window);
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program->exitCode(), 1);
    const QByteArray said = program->readAllStandardError();
    EXPECT_TRUE(said.contains("settings.json")) << said.toStdString();
    EXPECT_TRUE(QFileInfo(home_.filePath(QStringLiteral("config/settings.json"))).isDir())
        << "the folder moved";
}

// The program runs on with empty settings; the user is told in a window, and
// the log names the file, never what it held.
TEST_F(Program, DamagedSettingsAreKeptAsideAndTheUserIsToldInAWindow) {
    ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("config")));
    const QByteArray damaged = R"({"db_expenses": {"string": "[{\"name\":\"Secret rent\",\"amount\":43)";
    QFile file(home_.filePath(QStringLiteral("config/settings.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(damaged) == damaged.size());
    file.close();

    auto program = start();
    const std::optional<xcb_window_t> notice =
        waitForWindow(*program, QByteArrayLiteral("Tallowick could not read its settings"));
    ASSERT_TRUE(notice.has_value()) << "the user was not told";
    const std::optional<xcb_window_t> window = waitForWindow(*program, title_);
    ASSERT_TRUE(window.has_value()) << "the program did not run on";

    const QStringList kept =
        QDir(home_.filePath(QStringLiteral("config"))).entryList({QStringLiteral("settings.json.damaged-*")});
    ASSERT_EQ(kept.size(), 1);
    QFile aside(home_.filePath(QStringLiteral("config/") + kept.front()));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), damaged);

    x_->askToClose(*notice);
    x_->askToClose(*window);
    ASSERT_TRUE(program->waitForFinished(30000));
    EXPECT_EQ(program->exitCode(), 0);
    const QByteArray said = program->readAllStandardError();
    EXPECT_TRUE(said.contains(kept.front().toUtf8())) << said.toStdString();
    EXPECT_FALSE(said.contains("Secret")) << said.toStdString();
}

// A remembered account whose cloud cache cannot be read: the program runs on, and the user is told
// in a window that changes not yet sent may be lost.
TEST_F(Program, DamagedCloudCacheIsToldInAWindow) {
    const QString uid = QStringLiteral("u-damaged");
    ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("config")));
    QFile session(home_.filePath(QStringLiteral("config/cloud_session.json")));
    ASSERT_TRUE(session.open(QIODevice::WriteOnly));
    session.write(R"({"uid": "u-damaged", "email": "ana@example.com", "token": "not-a-real-token"})");
    session.close();
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(uid.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    ASSERT_TRUE(QDir(home_.path()).mkpath(QStringLiteral("data/cloud")));
    QFile cache(home_.filePath(QStringLiteral("data/cloud/account-%1.sqlite").arg(hash)));
    ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
    cache.write(QByteArray(8192, '\x5a'));
    cache.close();

    auto program = start();
    const std::optional<xcb_window_t> notice =
        waitForWindow(*program, QByteArrayLiteral("Tallowick could not read its cloud cache"));
    ASSERT_TRUE(notice.has_value()) << "the user was not told: "
                                    << program->readAllStandardError().toStdString();
    const std::optional<xcb_window_t> window = waitForWindow(*program, title_);
    ASSERT_TRUE(window.has_value()) << "the program did not run on";
    x_->askToClose(*notice);
    x_->askToClose(*window);
    ASSERT_TRUE(program->waitForFinished(30000));
    const QByteArray said = program->readAllStandardError();
    EXPECT_TRUE(said.contains("could not be recovered")) << said.toStdString();
}

} // namespace
