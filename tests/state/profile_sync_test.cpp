#include "state/profile_sync.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "state/auth.h"
#include "state_fixture.h"
#include "support/fake_cloud.h"

namespace tallowick {
namespace {

using platform::CloudFields;
using platform::CloudValue;
using test::runTask;

class ProfileSyncTest : public StateTest {
  protected:
    ProfileSyncTest() {
        platform::registry().auth = auth;
        platform::registry().cloudDocuments = documents;
    }

    // The cloud ready, the user signed in, the profile followed as the root view does.
    void follow(bool ready = true) {
        auth->signIn(QStringLiteral("u1"));
        container({overrideWithValue(cloudReadyProvider, ready)});
        keepAlive = container().listen(profileSyncProvider, [](const std::monostate&) {});
        settle();
    }
    static void settle() {
        for (int i = 0; i < 10; ++i)
            runQueued();
    }
    Settings settings() { return container().read(settingsProvider); }
    // The merges this device wrote into the profile.
    std::vector<CloudFields> merges() const {
        std::vector<CloudFields> out;
        for (const auto& w : documents->writes)
            if (w.op == QStringLiteral("merge") && w.path == QStringLiteral("users/u1"))
                out.push_back(w.fields);
        return out;
    }
    void cloudExpense(const char* id, const char* currency) {
        service->set(QStringLiteral("users/u1/expenses/") + QLatin1String(id),
                     {{"name", id}, {"currency", currency}});
    }

    std::shared_ptr<test::FakeCloudService> service = std::make_shared<test::FakeCloudService>();
    std::shared_ptr<test::FakeCloudDocuments> documents = std::make_shared<test::FakeCloudDocuments>(service);
    std::shared_ptr<test::FakeAuthService> auth = std::make_shared<test::FakeAuthService>();
    ProviderSubscription keepAlive;
};

TEST_F(ProfileSyncTest, ACurrencyIsInferredFromTheCloudExpenses) {
    // Read order is by id: a EUR expense comes first; lower case and unknown codes do not count.
    const std::vector<std::pair<const char*, const char*>> expenses{
        {"e01", "EUR"}, {"e02", "USD"}, {"e03", "XOF"}, {"e04", "USD"}, {"e05", "EUR"}, {"e06", "USD"},
        {"e07", "EUR"}, {"e08", "eur"}, {"e09", "usd"}, {"e10", "ABC"}, {"e11", "usd"}};
    for (const auto& [id, code] : expenses)
        cloudExpense(id, code);
    service->set(QStringLiteral("users/u1/expenses/e12"), {{"currency", 3}}); // not a text
    follow();
    EXPECT_EQ(settings().currency, "EUR");
    // The setting's own merge, then the profile sync's.
    ASSERT_EQ(merges().size(), 2u);
    EXPECT_EQ(merges()[0], (CloudFields{{"currency", "EUR"}}));
    EXPECT_EQ(merges()[1], (CloudFields{{"currency", "EUR"}}));
    EXPECT_EQ(*service->document(QStringLiteral("users/u1"))->find("currency"), CloudValue("EUR"));
    // The echo of the merge ends at the equality test: nothing more is written.
    settle();
    EXPECT_EQ(merges().size(), 2u);
}

TEST_F(ProfileSyncTest, AMissingProfileGetsTheDevicesCurrencyAndBalance) {
    prefs->put(QStringLiteral("currency"), QStringLiteral("JPY"));
    prefs->put(QStringLiteral("savings_balance"), 1200.0);
    follow(); // no profile document, no cloud expenses
    EXPECT_EQ(settings().currency, "JPY");
    const auto* profile = service->document(QStringLiteral("users/u1"));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(*profile->find("currency"), CloudValue("JPY"));
    EXPECT_EQ(*profile->find("savings_balance"), CloudValue(1200.0));
    // The balance, then the currency; the snapshot that carries the balance's own merge comes from the
    // server too and, still without a currency, infers it once more.
    const std::vector<CloudFields> expected{
        {{"savings_balance", 1200.0}}, {{"currency", "JPY"}}, {{"currency", "JPY"}}};
    EXPECT_EQ(merges(), expected);
}

// The sign-in screen's profile write still unconfirmed when the service's first snapshot comes: that
// snapshot is from the server all the same, so the currency and the balance are merged.
TEST_F(ProfileSyncTest, AServerSnapshotCarryingTheDevicesOwnWriteStillCompletesTheProfile) {
    prefs->put(QStringLiteral("currency"), QStringLiteral("EUR"));
    prefs->put(QStringLiteral("savings_balance"), 300.0);
    // As the sign-in screen does: the profile read from the service (missing), then written.
    (void)runTask(documents->getDocument(QStringLiteral("users/u1"), platform::CloudSource::standard));
    documents->holdConfirmations = true;
    (void)documents->set(QStringLiteral("users/u1"), {{"id", "u1"}, {"email", ""}, {"created_at", "x"}});
    follow();
    // The currency and the balance, while the profile's write still waits.
    std::vector<std::string> merged;
    for (const CloudFields& m : merges())
        for (const auto& [name, value] : m)
            merged.push_back(name);
    EXPECT_NE(std::find(merged.begin(), merged.end(), "currency"), merged.end());
    EXPECT_NE(std::find(merged.begin(), merged.end(), "savings_balance"), merged.end());
    documents->holdConfirmations = false;
    documents->confirmPending();
    settle();
    const auto* profile = service->document(QStringLiteral("users/u1"));
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(*profile->find("id"), CloudValue("u1"));
    EXPECT_EQ(*profile->find("currency"), CloudValue("EUR"));
    EXPECT_EQ(*profile->find("savings_balance"), CloudValue(300.0));
}

TEST_F(ProfileSyncTest, ACacheSnapshotOnlyAppliesWhatTheDocumentHolds) {
    prefs->put(QStringLiteral("savings_balance"), 50.0);
    service->set(QStringLiteral("users/u1"), {{"id", "u1"}});
    (void)runTask(documents->getDocument(QStringLiteral("users/u1"), platform::CloudSource::standard));
    documents->setOnline(false);
    follow();
    EXPECT_TRUE(documents->writes.empty()); // no inference, no balance pushed
    EXPECT_EQ(settings().currency, "USD");

    // Another device's fields, seen from the cache once they arrive, are applied.
    documents->setOnline(true);
    service->set(QStringLiteral("users/u1"), {{"currency", "XYZ"}, {"savings_balance", 7}});
    settle();
    EXPECT_EQ(settings().currency, "XYZ"); // not in the table: applied unchanged
    EXPECT_EQ(settings().savings, 7.0);    // an integer is a balance too
}

TEST_F(ProfileSyncTest, ABalanceClearedOnOneDeviceIsClearedOnTheOther) {
    prefs->put(QStringLiteral("savings_balance"), 300.0);
    service->set(QStringLiteral("users/u1"), {{"currency", "EUR"}, {"savings_balance", 300.0}});
    follow();
    EXPECT_EQ(settings().savings, 300.0);
    const std::size_t before = merges().size(); // the profile's currency, applied here and merged back

    // The other device clears its balance: its settings merge null into the profile.
    test::FakeCloudDocuments laptop(service);
    runTask(laptop.setMerge(QStringLiteral("users/u1"), {{"savings_balance", nullptr}}));
    settle();
    EXPECT_FALSE(settings().savings.has_value());
    EXPECT_FALSE(prefs->contains(QStringLiteral("savings_balance")));
    // The setting merges the same null back; its echo ends there.
    ASSERT_EQ(merges().size(), before + 1);
    EXPECT_EQ(merges().back(), (CloudFields{{"savings_balance", nullptr}}));
    // A value that is no balance changes nothing.
    runTask(laptop.setMerge(QStringLiteral("users/u1"), {{"savings_balance", "lots"}}));
    settle();
    EXPECT_FALSE(settings().savings.has_value());

    // And this device's own clear sends null.
    container().notifier(settingsProvider).setSavings(20.0);
    container().notifier(settingsProvider).setSavings(std::nullopt);
    settle();
    EXPECT_TRUE(service->document(QStringLiteral("users/u1"))->find("savings_balance")->isNull());
}

TEST_F(ProfileSyncTest, ListensOnlyForASignedInUserWithTheCloudReady) {
    follow(false);
    EXPECT_EQ(documents->activeListeners(), 0);
    endContainer();
    keepAlive = {};

    follow(true);
    EXPECT_EQ(documents->activeListeners(), 1);
    (void)runTask(auth->signOut());
    EXPECT_EQ(documents->activeListeners(), 0);
    auth->signIn(QStringLiteral("u2"));
    settle();
    EXPECT_EQ(documents->activeListeners(), 1);
    EXPECT_NE(service->document(QStringLiteral("users/u2")), nullptr); // its profile got a currency
}

TEST_F(ProfileSyncTest, InferenceFailureOrLateCompletionFallsBackSafely) {
    documents->failReads = QStringLiteral("unavailable");
    EXPECT_EQ(runTask(inferCurrency(documents, QStringLiteral("users/u1"))), std::nullopt);
    documents->failReads.reset();
    cloudExpense("a", "GBP");
    EXPECT_EQ(runTask(inferCurrency(documents, QStringLiteral("users/u1"))), "GBP");
    ASSERT_FALSE(documents->reads.empty());
    EXPECT_EQ(documents->reads.back().limit, 200);
    EXPECT_EQ(documents->reads.back().source, platform::CloudSource::standard);
}

} // namespace
} // namespace tallowick
