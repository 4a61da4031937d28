/*
 * Tests the settings provider: the defaults on an empty device store, how each stored value is
 * read, copyWith, and what each setter writes and triggers (store writes, notification cancel
 * calls, widget updates, profile merges, translator rebuilds). Each test gets a fresh container
 * from StateTest. Tests that loop over cases end the container and swap in a new store, so the
 * next read builds the settings again from that store. Cloud tests must call signedInToTheCloud
 * before any other container use, because the container takes its overrides only when it is first
 * made.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QLocale>

#include "core/money.h"
#include "data/local_repository.h"
#include "l10n/translations.h"
#include "state/settings.h"
#include "state/t_provider.h"
#include "state_fixture.h"

namespace tallowick {
namespace {

// Keys under which the settings live in the device store; the tests seed and check them directly.
const QString langKey = QStringLiteral("lang");
const QString themeKey = QStringLiteral("theme");
const QString currencyKey = QStringLiteral("currency");
const QString savingsKey = QStringLiteral("savings_balance");

class SettingsTest : public StateTest {
  protected:
    SettingsNotifier& settings() { return container().notifier(settingsProvider); }
    Settings state() { return container().read(settingsProvider); }

    // The cloud ready, a user signed in, merges recorded.
    void signedInToTheCloud() {
        // The user is signed in and the fakes registered before the container exists, since
        // container() ignores extra overrides once it has been made.
        auth->signIn(QStringLiteral("abc"));
        platform::registry().auth = auth;
        platform::registry().cloudDocuments = documents;
        container({overrideWithValue(cloudReadyProvider, true)});
    }

    std::shared_ptr<test::FakeAuthService> auth = std::make_shared<test::FakeAuthService>();
    std::shared_ptr<test::FakeCloudDocuments> documents = std::make_shared<test::FakeCloudDocuments>();
};

TEST_F(SettingsTest, NothingStoredGivesTheDefaults) {
    const Settings s = state();
    EXPECT_EQ(s.lang, "en");
    EXPECT_EQ(s.themeMode, ThemeMode::dark);
    EXPECT_EQ(s.currency, "USD");
    EXPECT_FALSE(s.savings.has_value());
}

// With nothing stored, device "en" gives English and the other listed codes, "de" and the POSIX
// "C" included, give French; a stored language wins over the device in both directions.
TEST_F(SettingsTest, LanguageFollowsTheDeviceOnlyWhenNothingIsStored) {
    struct Case {
        std::string device;
        std::optional<QString> stored;
        std::string lang;
    };
    const std::vector<Case> cases{
        {"en", std::nullopt, "en"}, {"de", std::nullopt, "fr"},         {"fr", std::nullopt, "fr"},
        {"C", std::nullopt, "fr"},  {"en", QStringLiteral("fr"), "fr"}, {"de", QStringLiteral("en"), "en"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        // A fresh container and store per case, so the settings are read again rather than kept
        // from the previous case.
        endContainer();
        prefs = std::make_shared<test::MemoryKvStore>();
        if (c.stored)
            prefs->put(langKey, *c.stored);
        // The global language is set to a value no case expects, so the check on currentLang
        // proves that reading the settings sets it.
        setCurrentLang("xx");
        // The device language is passed as an override when the container is made, so it must be
        // set before state() builds it.
        deviceLanguage = c.device;
        EXPECT_EQ(state().lang, c.lang);
        EXPECT_EQ(currentLang(), c.lang);
    }
}

TEST(SystemLanguageTest, ThePosixLocaleReadsAsEnglish) {
    // The tests run under LC_ALL=C.UTF-8: no language configured, English messages.
    ASSERT_EQ(QLocale::system().language(), QLocale::C);
    EXPECT_EQ(systemLanguage(), "en");
}

TEST_F(SettingsTest, StoredValuesAreRead) {
    prefs->put(themeKey, qint64(1));
    prefs->put(currencyKey, QStringLiteral("ZZZ")); // kept even outside the table
    prefs->put(savingsKey, 1500.5);
    const Settings s = state();
    EXPECT_EQ(s.themeMode, ThemeMode::light);
    EXPECT_EQ(s.currency, "ZZZ");
    EXPECT_EQ(s.savings, 1500.5);
}

// Only the integers 0, 1 and 2 map to the three modes; any other integer, a string holding a
// digit, or the double 1.0 reads as dark.
TEST_F(SettingsTest, ThemeOutsideTheModesReadsAsDark) {
    const std::vector<std::pair<test::MemoryKvStore::Value, ThemeMode>> cases{
        {qint64(0), ThemeMode::system}, {qint64(1), ThemeMode::light}, {qint64(2), ThemeMode::dark},
        {qint64(3), ThemeMode::dark},   {qint64(-1), ThemeMode::dark}, {QStringLiteral("1"), ThemeMode::dark},
        {1.0, ThemeMode::dark},
    };
    for (const auto& [stored, mode] : cases) {
        endContainer();
        prefs = std::make_shared<test::MemoryKvStore>();
        prefs->put(themeKey, stored);
        EXPECT_EQ(state().themeMode, mode);
    }
}

// Savings is given as a function returning an optional, so "clear it" (an empty optional) is
// distinct from "leave it" (no function): base's 100.0 becomes nullopt in one case and 5.0 in the
// other, while the other fields keep their values.
TEST_F(SettingsTest, CopyWithKeepsOrReplacesEachField) {
    const Settings base{"en", ThemeMode::dark, "USD", 100.0};
    EXPECT_EQ(base.copyWith({}), base);
    EXPECT_EQ(base.copyWith({.currency = "EUR"}).currency, "EUR");
    EXPECT_EQ(base.copyWith({.savings = [] { return std::optional<double>(); }}).savings, std::nullopt);
    EXPECT_EQ(base.copyWith({.savings = [] { return std::optional<double>(5.0); }}).savings, 5.0);
    const Settings all = base.copyWith({.lang = "fr", .themeMode = ThemeMode::light});
    EXPECT_EQ(all, (Settings{"fr", ThemeMode::light, "USD", 100.0}));
}

// "USD" is the default and 12.5 was stored before the container was made, so both setters see an
// equal value and must skip the store write, the notification sync, the widget update and the
// merge.
TEST_F(SettingsTest, SameCurrencyOrBalanceChangesNothing) {
    prefs->put(savingsKey, 12.5);
    signedInToTheCloud();
    settings().setCurrency("USD");
    settings().setSavings(12.5);
    EXPECT_EQ(prefs->writeCount(currencyKey), 0);
    EXPECT_EQ(prefs->writeCount(savingsKey), 0);
    EXPECT_EQ(notifications->cancelCalls, 0);
    EXPECT_TRUE(widgets->updated.empty());
    EXPECT_TRUE(documents->writes.empty());
}

TEST_F(SettingsTest, NewCurrencyIsStoredSyncedAndMerged) {
    signedInToTheCloud();
    (void)loaded();
    // The baseline is taken after the first load, which may itself cancel notifications, so the
    // check below counts only the currency change.
    const int syncs = notifications->cancelCalls;
    settings().setCurrency("EUR");
    EXPECT_EQ(state().currency, "EUR");
    EXPECT_EQ(prefs->getString(currencyKey), QStringLiteral("EUR"));
    EXPECT_EQ(notifications->cancelCalls, syncs + 1);
    ASSERT_EQ(documents->writes.size(), 1u);
    EXPECT_EQ(documents->writes[0].op, QStringLiteral("merge"));
    EXPECT_EQ(documents->writes[0].path, QStringLiteral("users/abc"));
    EXPECT_EQ(documents->writes[0].fields, (platform::CloudFields{{"currency", "EUR"}}));
}

// Clearing removes the key instead of storing an empty value, and it merges an explicit null so
// other devices also clear it; setting a balance again then stores and merges the plain double.
TEST_F(SettingsTest, ClearingTheBalanceRemovesTheKeyAndMergesNull) {
    prefs->put(savingsKey, 250.0);
    signedInToTheCloud();
    settings().setSavings(std::nullopt);
    EXPECT_FALSE(state().savings.has_value());
    EXPECT_FALSE(prefs->contains(savingsKey));
    ASSERT_EQ(documents->writes.size(), 1u);
    EXPECT_EQ(documents->writes[0].fields, (platform::CloudFields{{"savings_balance", nullptr}}));

    settings().setSavings(80.0);
    EXPECT_EQ(prefs->getDouble(savingsKey), 80.0);
    EXPECT_EQ(documents->writes.back().fields, (platform::CloudFields{{"savings_balance", 80.0}}));
}

// The merge is attempted only with both conditions; a failing merge still counts as one attempted
// write, and the device keeps the new currency in every case.
TEST_F(SettingsTest, ProfileIsMergedOnlyWithTheCloudReadyAndAUserSignedIn) {
    struct Case {
        const char* name;
        bool ready;
        bool signedIn;
        bool failing;
        std::size_t merges;
    };
    const std::vector<Case> cases{
        {"cloud not ready", false, true, false, 0},
        {"signed out", true, false, false, 0},
        {"both", true, true, false, 1},
        {"merge fails", true, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Store, documents and auth are all replaced and registered before the container is made,
        // so no case sees the previous one's user or failures.
        endContainer();
        prefs = std::make_shared<test::MemoryKvStore>();
        documents = std::make_shared<test::FakeCloudDocuments>();
        if (c.failing)
            documents->failWrites = QStringLiteral("permission-denied");
        auth = std::make_shared<test::FakeAuthService>();
        if (c.signedIn)
            auth->signIn(QStringLiteral("abc"));
        platform::registry().auth = auth;
        platform::registry().cloudDocuments = documents;
        container({overrideWithValue(cloudReadyProvider, c.ready)});

        settings().setCurrency("JPY");
        EXPECT_EQ(documents->writes.size(), c.merges);
        // The device keeps the change whatever happens to the profile.
        EXPECT_EQ(state().currency, "JPY");
        EXPECT_EQ(prefs->getString(currencyKey), QStringLiteral("JPY"));
    }
}

// Dark is already the default, yet the theme is still written once, stored as the integer 2; each
// language write causes one notification sync even when unchanged, while the theme causes none.
TEST_F(SettingsTest, ThemeAndLanguageAreWrittenEvenWhenTheSame) {
    signedInToTheCloud();
    settings().setTheme(ThemeMode::dark);
    EXPECT_EQ(prefs->writeCount(themeKey), 1);
    EXPECT_EQ(prefs->getInt(themeKey), 2);
    EXPECT_EQ(notifications->cancelCalls, 0);

    settings().setLang("en");
    settings().setLang("en");
    EXPECT_EQ(prefs->writeCount(langKey), 2);
    EXPECT_EQ(notifications->cancelCalls, 2);
    EXPECT_TRUE(documents->writes.empty()); // both stay on the device
}

// The expense is saved through a repository on the same store before the data loads, so the first
// load holds 1234.5 in EUR; the French notification title must then show 1234.5 / 30 = 41.15 with
// the euro sign.
TEST_F(SettingsTest, NewLanguageReachesNumbersNotificationsAndWidget) {
    prefs->put(QStringLiteral("currency"), QStringLiteral("EUR"));
    LocalRepository seed(prefs, clock.clock());
    test::runTask(seed.saveExpense(expense("Rent", 1234.5)));
    (void)loaded();

    settings().setLang("fr");
    EXPECT_EQ(state().lang, "fr");
    EXPECT_EQ(currentLang(), "fr");
    const Translator fr("fr");
    ASSERT_FALSE(notifications->scheduled.empty());
    const auto comeback = std::find_if(notifications->scheduled.begin(), notifications->scheduled.end(),
                                       [](const auto& n) { return n.id == 1200; });
    ASSERT_NE(comeback, notifications->scheduled.end());
    EXPECT_EQ(comeback->title.toStdString(), fr("comebackTitle", {{"daily", money("€", 1234.5 / 30)}}));
    // Searched from the end, so the most recent widget write for the label is the one checked.
    const auto label = std::find_if(widgets->saved.rbegin(), widgets->saved.rend(),
                                    [](const auto& kv) { return kv.first == QStringLiteral("lPerDay"); });
    ASSERT_NE(label, widgets->saved.rend());
    EXPECT_EQ(label->second.toString().toStdString(), fr("perDay"));
}

// The listener counts translator rebuilds: theme, currency and balance changes must not notify it,
// and a language change must notify it exactly once.
TEST_F(SettingsTest, OnlyALanguageChangeRebuildsTheTranslator) {
    int rebuilds = 0;
    ASSERT_EQ(container().read(tProvider).lang(), "en");
    ProviderSubscription sub = container().listen(tProvider, [&](const Translator&) { ++rebuilds; });

    settings().setTheme(ThemeMode::light);
    settings().setCurrency("EUR");
    settings().setSavings(10.0);
    EXPECT_EQ(rebuilds, 0);

    settings().setLang("fr");
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(container().read(tProvider).lang(), "fr");
    EXPECT_EQ(container().read(tProvider)("save"), Translator("fr")("save"));
}

} // namespace
} // namespace tallowick
