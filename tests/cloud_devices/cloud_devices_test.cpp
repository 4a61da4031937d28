// Two devices signed in to one account: the program itself, twice, each on a
// home of its own, against one real service. What one device does shows on
// the other through the change stream, the profile and the offline queue.

#include <QCoreApplication>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "client_harness.h"
#include "device_process.h"
#include "support/cloud_service_fixture.h"
#include "test_environment.h"

namespace tallowick::test {
namespace {

using platform::CloudQuery;
using platform::CloudSource;

constexpr char kEmail[] = "devices@example.com";
constexpr char kPassword[] = "secret-1";

quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool holds(const QStringList& names, std::initializer_list<const char*> wanted) {
    for (const char* name : wanted) {
        if (!names.contains(QString::fromLatin1(name))) {
            return false;
        }
    }
    return true;
}

class TwoDevices : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fixed port, so that the devices find the service again after a restart.
        options.extraArguments = {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(freePort())};
        ASSERT_TRUE(service.start(options)) << service.errorString().toStdString();
        url = service.wsUrl().toString();
        first = std::make_unique<DeviceProcess>(firstHome.path(), url);
        second = std::make_unique<DeviceProcess>(secondHome.path(), url);
        ASSERT_TRUE(first->start()) << first->errors().toStdString();
        ASSERT_TRUE(second->start()) << second->errors().toStdString();
    }

    // The first device makes the account, the second signs in to it.
    void signBothIn() {
        first->send(QStringLiteral("create %1 %2").arg(QLatin1String(kEmail), QLatin1String(kPassword)));
        ASSERT_TRUE(first->waitForLine(QStringLiteral("done create"))) << first->errors().toStdString();
        // The first device gives the new profile its currency; the second then finds it there.
        auto observer = signedInObserver();
        ASSERT_TRUE(waitFor(
            [&] {
                auto profile =
                    run(observer->getDocument(QStringLiteral("users/") + uid, CloudSource::standard));
                return profile.exists && profile.fields.find("currency");
            },
            std::chrono::seconds(20)));
        second->send(QStringLiteral("signin %1 %2").arg(QLatin1String(kEmail), QLatin1String(kPassword)));
        ASSERT_TRUE(second->waitForLine(QStringLiteral("done signin"))) << second->errors().toStdString();
    }

    // A third client of the account, on a home of its own. A new one each time:
    // its event loop does not run while the test waits on a device.
    std::unique_ptr<plugins::cloudclient::CloudClient> signedInObserver() {
        observerHomes.push_back(std::make_unique<QTemporaryDir>());
        auto observer = makeClient(observerHomes.back()->path(), url);
        EXPECT_TRUE(waitFor([&] { return observer->isReady(); }));
        uid = run(observer->signInWithPassword(QLatin1String(kEmail), QLatin1String(kPassword))).uid;
        return observer;
    }

    std::vector<QString> namesOnService() {
        std::vector<QString> names;
        auto observer = signedInObserver();
        auto documents = run(
            observer->getQuery(CloudQuery::of(QStringLiteral("users/%1/expenses").arg(uid)).orderBy("name"),
                               CloudSource::standard));
        EXPECT_FALSE(documents.metadata.fromCache);
        for (const auto& document : documents.documents) {
            names.push_back(QString::fromStdString(*document.fields.find("name")->text()));
        }
        return names;
    }

    CloudServiceFixture::Options options;
    CloudServiceFixture service;
    QString url;
    QTemporaryDir firstHome;
    QTemporaryDir secondHome;
    std::vector<std::unique_ptr<QTemporaryDir>> observerHomes;
    std::unique_ptr<DeviceProcess> first;
    std::unique_ptr<DeviceProcess> second;
    QString uid;
};

TEST_F(TwoDevices, AnExpenseAndTheCurrencyOfOneShowOnTheOther) {
    ASSERT_NO_FATAL_FAILURE(signBothIn());
    first->send(QStringLiteral("add Rent 900"));
    ASSERT_TRUE(first->waitForLine(QStringLiteral("done add")));
    ASSERT_TRUE(second->waitUntil([&] { return holds(second->expenses(), {"Rent"}); }))
        << second->errors().toStdString();

    second->send(QStringLiteral("add Gym 30"));
    ASSERT_TRUE(first->waitUntil([&] { return holds(first->expenses(), {"Rent", "Gym"}); }));
    EXPECT_EQ(first->expenses(), (QStringList{QStringLiteral("Rent"), QStringLiteral("Gym")}));

    first->send(QStringLiteral("currency EUR"));
    ASSERT_TRUE(second->waitForLine(QStringLiteral("currency EUR"))) << second->errors().toStdString();
    second->send(QStringLiteral("currency XOF"));
    ASSERT_TRUE(first->waitForLine(QStringLiteral("currency XOF")));
    EXPECT_EQ(namesOnService(), (std::vector<QString>{QStringLiteral("Gym"), QStringLiteral("Rent")}));
}

TEST_F(TwoDevices, ExpensesAddedOfflineReachTheAccountOnceAfterARestart) {
    ASSERT_NO_FATAL_FAILURE(signBothIn());
    service.stop();
    first->send(QStringLiteral("add Rent 900"));
    ASSERT_TRUE(first->waitForLine(QStringLiteral("done add"))) << first->errors().toStdString();
    first->send(QStringLiteral("add Gym 30"));
    ASSERT_TRUE(first->waitForLine(QStringLiteral("done add")));
    ASSERT_TRUE(first->waitUntil([&] {
        return holds(first->expenses(), {"Rent", "Gym"});
    })) << first->said()
        << "\n"
        << first->errors().toStdString();

    // Restarted while the service is still away: the account's data from the cache.
    first->quit();
    first = std::make_unique<DeviceProcess>(firstHome.path(), url);
    ASSERT_TRUE(first->start());
    ASSERT_TRUE(first->waitUntil([&] {
        return holds(first->expenses(), {"Rent", "Gym"});
    })) << first->said()
        << "\n"
        << first->errors().toStdString();

    ASSERT_TRUE(service.start(options)) << service.errorString().toStdString();
    // The second device reconnects by itself (its pauses grew while the service was away).
    ASSERT_TRUE(second->waitUntil(
        [&] {
            return holds(second->expenses(), {"Rent", "Gym"});
        },
        std::chrono::seconds(90)))
        << second->errors().toStdString();
    EXPECT_EQ(second->expenses().size(), 2);
    EXPECT_EQ(namesOnService(), (std::vector<QString>{QStringLiteral("Gym"), QStringLiteral("Rent")}));
    second->send(QStringLiteral("reload"));
    ASSERT_TRUE(second->waitForLine(QStringLiteral("done reload")));
    EXPECT_EQ(second->expenses().size(), 2);
}

// An account made elsewhere, with expenses but no profile yet: the first device
// to sign in infers the currency from them. Then the savings balance set and
// cleared on one device is set and cleared on the other.
TEST_F(TwoDevices, TheCurrencyIsInferredAndAClearedBalanceIsClearedOnTheOther) {
    {
        auto maker = makeClient(observerHomes.emplace_back(std::make_unique<QTemporaryDir>())->path(), url);
        ASSERT_TRUE(waitFor([&] { return maker->isReady(); }));
        uid = run(maker->createAccount(QLatin1String(kEmail), QLatin1String(kPassword))).uid;
        // Read by id, a EUR expense comes first: EUR 3, USD 3, XOF 1; lower case does not count.
        const char* codes[] = {"EUR", "USD", "XOF", "USD", "EUR", "USD", "EUR", "usd"};
        for (int n = 0; n < 8; ++n) {
            run(maker->set(QStringLiteral("users/%1/expenses/e%2").arg(uid).arg(n),
                           platform::CloudFields{{"name", "E"}, {"currency", codes[n]}}));
        }
    }
    first->send(QStringLiteral("signin %1 %2").arg(QLatin1String(kEmail), QLatin1String(kPassword)));
    ASSERT_TRUE(first->waitForLine(QStringLiteral("done signin"))) << first->errors().toStdString();
    ASSERT_TRUE(first->waitUntil([&] { return first->currency() == QStringLiteral("EUR"); }))
        << first->said();
    ASSERT_TRUE(waitFor(
        [&] {
            auto observer = signedInObserver();
            auto profile = run(observer->getDocument(QStringLiteral("users/") + uid, CloudSource::standard));
            const platform::CloudValue* currency = profile.fields.find("currency");
            return currency && currency->text() && *currency->text() == "EUR";
        },
        std::chrono::seconds(20)));

    second->send(QStringLiteral("signin %1 %2").arg(QLatin1String(kEmail), QLatin1String(kPassword)));
    ASSERT_TRUE(second->waitForLine(QStringLiteral("done signin")));
    ASSERT_TRUE(second->waitUntil([&] { return second->currency() == QStringLiteral("EUR"); }))
        << second->said();

    first->send(QStringLiteral("savings 300"));
    ASSERT_TRUE(first->waitUntil([&] { return first->savings() == QStringLiteral("300"); }));
    ASSERT_TRUE(second->waitUntil([&] { return second->savings() == QStringLiteral("300"); }))
        << second->said();
    // Cleared where it just arrived: that device's writes (the echo of 300, then
    // null) reach the service in their order.
    second->send(QStringLiteral("savings none"));
    ASSERT_TRUE(first->waitUntil([&] { return first->savings() == QStringLiteral("none"); }))
        << first->said();
    auto observer = signedInObserver();
    auto profile = run(observer->getDocument(QStringLiteral("users/") + uid, CloudSource::standard));
    ASSERT_NE(profile.fields.find("savings_balance"), nullptr);
    EXPECT_TRUE(profile.fields.find("savings_balance")->isNull());
}

} // namespace
} // namespace tallowick::test

int main(int argc, char** argv) {
    tallowick::test::useTestEnvironment(tallowick::test::SessionBus::None);
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
