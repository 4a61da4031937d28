// The store on a disk that refuses to grow: a file-size limit (RLIMIT_FSIZE)
// set in a child process of this test program, so writes past it fail with
// EFBIG as on a full disk, while the parent's own files stay unlimited. The
// child runs the rounds and checks memory and file at every step; the parent
// then opens the store again, as the next start of the program would.

#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <vector>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "kv_store/json_kv_store.h"
#include "kv_test_fixture.h"
#include "store_file_reference.h"

namespace {

using tallowick::plugins::JsonKeyValueStore;
using StoredValues = std::map<QString, storetest::Value>;

constexpr char kLimitedDirVariable[] = "TALLOWICK_KV_LIMITED_DIR";
constexpr rlim_t kFileLimit = 64 * 1024;
constexpr int kRounds = 60;

// Larger than the file may grow.
QString refusedText(int round) {
    return QString::number(round) + QString(int(kFileLimit), u'x');
}

StoredValues onDisk(const QString& folder) {
    const auto values =
        storetest::valuesByNlohmann(kvtest::readFile(folder + QStringLiteral("/settings.json")));
    EXPECT_TRUE(values.has_value()) << "the settings file does not parse";
    return values.value_or(StoredValues{});
}

std::optional<storetest::Value> lookup(const StoredValues& values, const char* key) {
    const auto it = values.find(QString::fromLatin1(key));
    return it == values.end() ? std::nullopt : std::optional(it->second);
}

// What a reader sees at the moment a refused call reports its failure.
struct Seen {
    bool finished = false;
    bool failed = false;
    bool refusedInMemory = false;
};

// `refusedVisible` tells whether memory shows a value of a call that failed.
QCoro::Task<void> watch(QCoro::Task<void> task, std::function<bool()> refusedVisible, Seen* seen) {
    try {
        co_await task;
    } catch (const std::exception&) {
        seen->failed = true;
    }
    seen->refusedInMemory = refusedVisible();
    seen->finished = true;
}

struct Counts {
    int refusedCalls = 0;
    int refusedSeenAfterFailure = 0;
    int refusedOnDiskAfterNextWrite = 0;
    int acceptedCalls = 0;
    int acceptedMissing = 0;
};

// The child's part: every round hands the store several calls that go out in
// one write too large for the limit, and more calls made while that write is
// in flight, on the same keys and others. Refused calls fail and are undone in
// their order; accepted ones go out in the next write.
void runLimited(const QString& folder) {
    ::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead of ending us
    Counts counts;
    {
        JsonKeyValueStore store(folder);
        ASSERT_FALSE(kvtest::finish(store.setString(QStringLiteral("kept"), QStringLiteral("yes"))).error);
        ASSERT_FALSE(kvtest::finish(store.setInt(QStringLiteral("mode"), 1)).error);
        const rlimit limit{kFileLimit, kFileLimit};
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);

        qint64 saved = 0;
        for (int round = 1; round <= kRounds; ++round) {
            SCOPED_TRACE(testing::Message() << "round " << round);
            const bool oddRound = round % 2 == 1;
            std::vector<Seen> refused(oddRound ? 4 : 6);
            std::vector<QCoro::Task<void>> watchers;
            const auto untouched = [&] {
                return store.getInt(QStringLiteral("round")).value_or(0) == round - 1 &&
                       store.getString(QStringLiteral("kept")) == QStringLiteral("yes");
            };
            // When the first write fails, the calls made after it may still be pending.
            const auto firstWriteVisible = [&] {
                return !untouched() || store.getInt(QStringLiteral("mode")) == 2 ||
                       store.getString(QStringLiteral("big")) == refusedText(round);
            };
            const auto secondWriteVisible = [&] {
                return !untouched() || store.getInt(QStringLiteral("mode")) != 1 ||
                       store.contains(QStringLiteral("big"));
            };
            const auto refuse = [&](QCoro::Task<void> task, const std::function<bool()>& visible,
                                    std::size_t i) {
                watchers.push_back(watch(std::move(task), visible, &refused[i]));
            };
            refuse(store.setInt(QStringLiteral("round"), round), firstWriteVisible, 0);
            refuse(store.setString(QStringLiteral("big"), refusedText(round)), firstWriteVisible, 1);
            refuse(store.remove(QStringLiteral("kept")), firstWriteVisible, 2);
            refuse(store.setInt(QStringLiteral("mode"), 2), firstWriteVisible, 3);
            // Starts that write; the calls below join the next one. In odd
            // rounds it is small and goes out, setting "mode" again as it was;
            // in even rounds it is refused as well.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            std::vector<kvtest::Outcome> accepted(oddRound ? 2 : 0);
            if (oddRound) {
                watchers.push_back(kvtest::observe(store.setInt(QStringLiteral("mode"), 1), &accepted[0]));
                watchers.push_back(
                    kvtest::observe(store.setInt(QStringLiteral("saved"), round), &accepted[1]));
                saved = round;
            } else {
                refuse(store.setInt(QStringLiteral("mode"), 3), secondWriteVisible, 4);
                refuse(store.setString(QStringLiteral("big"), refusedText(-round)), secondWriteVisible, 5);
            }
            ASSERT_TRUE(kvtest::runUntil([&] {
                bool all = true;
                for (const Seen& s : refused)
                    all = all && s.finished;
                for (const kvtest::Outcome& a : accepted)
                    all = all && a.finished;
                return all;
            }));
            for (const Seen& s : refused) {
                ++counts.refusedCalls;
                EXPECT_TRUE(s.failed) << "a write past the file-size limit was reported done";
                if (s.refusedInMemory)
                    ++counts.refusedSeenAfterFailure;
            }
            for (const kvtest::Outcome& a : accepted) {
                ++counts.acceptedCalls;
                EXPECT_FALSE(a.error) << *a.error;
            }
            EXPECT_EQ(store.getInt(QStringLiteral("saved")).value_or(0), saved);

            // Memory holds what the disk holds.
            EXPECT_FALSE(store.contains(QStringLiteral("big")));
            EXPECT_EQ(store.getInt(QStringLiteral("round")).value_or(0), round - 1);
            EXPECT_EQ(store.getString(QStringLiteral("kept")), QStringLiteral("yes"));
            EXPECT_EQ(store.getInt(QStringLiteral("mode")), 1);

            // The next write that succeeds carries nothing that was refused.
            EXPECT_FALSE(kvtest::finish(store.setInt(QStringLiteral("round"), round)).error);
            ++counts.acceptedCalls;
            const StoredValues file = onDisk(folder);
            const bool refusedOnDisk = file.contains(QStringLiteral("big")) ||
                                       !file.contains(QStringLiteral("kept")) ||
                                       lookup(file, "mode") != storetest::Value(qint64(1));
            if (refusedOnDisk)
                ++counts.refusedOnDiskAfterNextWrite;
            if (lookup(file, "round") != storetest::Value(qint64(round)) ||
                (saved > 0 && lookup(file, "saved") != storetest::Value(saved)))
                ++counts.acceptedMissing;
        }
    }
    std::cout << "full disk: " << kRounds << " rounds, " << counts.refusedCalls << " refused calls, "
              << counts.refusedSeenAfterFailure << " refused values seen after their failure, "
              << counts.refusedOnDiskAfterNextWrite << " on disk after the next write; "
              << counts.acceptedCalls << " accepted calls, " << counts.acceptedMissing << " of them missing"
              << std::endl;
    EXPECT_EQ(counts.refusedSeenAfterFailure, 0);
    EXPECT_EQ(counts.refusedOnDiskAfterNextWrite, 0);
    EXPECT_EQ(counts.acceptedMissing, 0);
}

class KvStoreFullDisk : public kvtest::KvTest {};

TEST_F(KvStoreFullDisk, RefusedWritesAreUndoneInMemoryOnDiskAndAfterARestart) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::optional<QByteArray> said =
        kvtest::saidByLimitedChild(kLimitedDirVariable, dir.path(), runLimited);
    if (!said)
        return;
    ASSERT_TRUE(said->contains("full disk: ")) << "the child ran no rounds";

    // The next start reads what the last accepted write left.
    JsonKeyValueStore store(dir.path());
    EXPECT_FALSE(store.contains(QStringLiteral("big")));
    EXPECT_EQ(store.getString(QStringLiteral("kept")), QStringLiteral("yes"));
    EXPECT_EQ(store.getInt(QStringLiteral("mode")), 1);
    EXPECT_EQ(store.getInt(QStringLiteral("round")), kRounds);
    EXPECT_EQ(store.getInt(QStringLiteral("saved")), kRounds - 1); // the last odd round
}

} // namespace
