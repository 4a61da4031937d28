// The program stopped by SIGTERM right after saves, as a session that logs out
// or a service manager stops it: every save whose call completed is there at
// the next start. Five homes at a time, ten rounds each.

#include <array>
#include <iostream>
#include <memory>
#include <vector>

#include <QStringList>
#include <QTemporaryDir>

#include <signal.h>

#include <gtest/gtest.h>

#include "device_process.h"

namespace tallowick::test {
namespace {

constexpr int kHomes = 5;
constexpr int kRounds = 10;
// Nothing listens there: the program runs signed out, on the device store.
constexpr char kNoService[] = "ws://127.0.0.1:9";

struct Expected {
    QString currency = QStringLiteral("USD");
    QString savings = QStringLiteral("none");
    QStringList expenses;
};

TEST(QuitSignal, EverySaveThatCompletedBeforeSigtermIsThereAtTheNextStart) {
    const std::array<const char*, 5> currencies = {"EUR", "GBP", "JPY", "CHF", "CAD"};
    std::vector<std::unique_ptr<QTemporaryDir>> homes;
    std::vector<std::unique_ptr<DeviceProcess>> devices;
    std::vector<Expected> expected(kHomes);
    for (int d = 0; d < kHomes; ++d) {
        homes.push_back(std::make_unique<QTemporaryDir>());
        ASSERT_TRUE(homes.back()->isValid());
        devices.push_back(
            std::make_unique<DeviceProcess>(homes.back()->path(), QString::fromLatin1(kNoService)));
    }
    int completed = 0;
    int found = 0;
    int cleanEnds = 0;
    // One start more than rounds: the last one only checks.
    for (int round = 0; round <= kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        for (int d = 0; d < kHomes; ++d) {
            DeviceProcess& device = *devices[std::size_t(d)];
            ASSERT_TRUE(device.start()) << device.errors().toStdString();
            const Expected& want = expected[std::size_t(d)];
            // The first lines of this run: what the store held at the start.
            bool currency = false, savings = false, expenses = false;
            const bool loaded = device
                                    .waitFor([&](const QString& line) {
                                        currency = currency || line.startsWith(QStringLiteral("currency "));
                                        savings = savings || line.startsWith(QStringLiteral("savings "));
                                        expenses = expenses || line.startsWith(QStringLiteral("expenses"));
                                        return currency && savings && expenses;
                                    })
                                    .has_value();
            ASSERT_TRUE(loaded) << device.said();
            if (round > 0) {
                found += device.currency() == want.currency;
                found += device.savings() == want.savings;
                found += device.expenses() == want.expenses;
            }
            EXPECT_EQ(device.currency(), want.currency) << device.said();
            EXPECT_EQ(device.savings(), want.savings) << device.said();
            EXPECT_EQ(device.expenses(), want.expenses) << device.said();
        }
        if (round == kRounds)
            break;
        for (int d = 0; d < kHomes; ++d) {
            DeviceProcess& device = *devices[std::size_t(d)];
            Expected& want = expected[std::size_t(d)];
            const QString name = QStringLiteral("E%1x%2").arg(d).arg(round);
            device.send(QStringLiteral("add %1 10").arg(name));
            ASSERT_TRUE(device.waitForLine(QStringLiteral("done add"))) << device.said();
            want.expenses.push_back(name);
            // Accepted by the store at once; written in the background.
            want.currency = QString::fromLatin1(currencies[std::size_t(round + d) % currencies.size()]);
            want.savings = QString::number(100 + 10 * round + d);
            device.send(QStringLiteral("currency ") + want.currency);
            device.send(QStringLiteral("savings ") + want.savings);
            ASSERT_TRUE(device.waitForLine(QStringLiteral("done currency"))) << device.said();
            ASSERT_TRUE(device.waitForLine(QStringLiteral("done savings"))) << device.said();
            ASSERT_TRUE(device.signal(SIGTERM));
            completed += 3;
        }
        for (auto& device : devices) {
            ASSERT_TRUE(device->waitForEnd()) << "the program kept running after SIGTERM";
            EXPECT_EQ(device->exitCode(), std::optional<int>(0)) << "SIGTERM ended it on the spot";
            cleanEnds += device->exitCode() == std::optional<int>(0);
        }
    }
    std::cout << "SIGTERM after saves: " << kHomes * kRounds << " rounds, " << cleanEnds << " clean ends, "
              << completed << " completed saves, " << found << " of them there at the next start"
              << std::endl;
    EXPECT_EQ(found, completed);
}

} // namespace
} // namespace tallowick::test
