/*
 * Checks the translation tables and the Translator that reads them. The first tests compare the
 * raw "en" and "fr" tables: the same keys in the order of kListedKeys, no empty text, the same set
 * of {name} placeholders per entry as found by placeholdersOf, and French spacing before ?, : and
 * %. Later tests go through Translator, which picks the language's text, falls back to English for
 * an unknown language and to the key itself for an unknown key, then fills placeholders from
 * Params. The placeholder test pairs entries by index, so it relies on the order the first test
 * proves.
 */
#include "l10n/translations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace tallowick {
namespace {

// Compared with == against each table's keys, so order matters: a key added to the tables must be
// added here at the same position, and the count asserted in the first test must be raised with
// it.
const std::vector<std::string> kListedKeys = {
    "syncLive",
    "syncDevice",
    "syncSignIn",
    "widgetToday",
    "widgetFreedom",
    "widgetTrendDown",
    "widgetTrendUp",
    "widgetEmpty",
    "widgetRenews",
    "weeklyTitle",
    "weeklyBody",
    "weeklyBodyFreedom",
    "eveningTitle",
    "eveningBody",
    "monthlyTitle",
    "monthlyBodyDown",
    "monthlyBodyUp",
    "monthlyBodyFirst",
    "monthlyBodyGeneric",
    "comebackTitle",
    "comebackBody",
    "reminders",
    "remRenewals",
    "remRenewalsSub",
    "remWeekly",
    "remWeeklySub",
    "remMonthly",
    "remMonthlySub",
    "remEvening",
    "remEveningSub",
    "remComeback",
    "remComebackSub",
    "stayOnTrackTitle",
    "stayOnTrackBody",
    "allow",
    "notNow",
    "historyTitle",
    "monthlyAvg",
    "close",
    "copy",
    "freedomTitle",
    "freedomDays",
    "freedomUntil",
    "freedomPrompt",
    "freedomSet",
    "savingsAmount",
    "freedomHint",
    "remove",
    "trendDown",
    "trendUp",
    "trendSame",
    "worthIt",
    "worthItHint",
    "price",
    "worthDays",
    "worthHours",
    "worthNoBurn",
    "renewalDay",
    "renewalNone",
    "renewalOnDay",
    "renewalHelp",
    "renewsOn",
    "renewalTitle",
    "renewalBody",
    "notifDenied",
    "addFirstExpense",
    "supportSent",
    "message",
    "account",
    "add",
    "addContribution",
    "addExpense",
    "addGoal",
    "addSavingsGoal",
    "alreadyHaveAccount",
    "amount",
    "assuming",
    "authErrorEmailInUse",
    "authErrorGeneric",
    "authErrorInvalidCredential",
    "authErrorInvalidEmail",
    "authErrorMissingPassword",
    "authErrorNetwork",
    "authErrorNotAllowed",
    "authErrorTooManyRequests",
    "authErrorUserDisabled",
    "authErrorUserNotFound",
    "authErrorWeakPassword",
    "authErrorWrongPassword",
    "avocadoToasts",
    "cancel",
    "catDebt",
    "catGroceries",
    "catHealthcare",
    "catInsurance",
    "catOther",
    "catRent",
    "catSubscriptions",
    "catTransportation",
    "catUtilities",
    "category",
    "complete",
    "consumes",
    "contactUs",
    "continueAsGuest",
    "continueWithApple",
    "continueWithGoogle",
    "createAccount",
    "createGoal",
    "cupsOfCoffee",
    "dailySaving",
    "daysAgo",
    "delete",
    "deletionBody",
    "deletionPending",
    "deletionReason",
    "deletionRejected",
    "deletionTitle",
    "editExpense",
    "email",
    "emailRequired",
    "expenseAnalysis",
    "expenseName",
    "fillAllFields",
    "fillNameAmount",
    "fillNameTarget",
    "forgotPassword",
    "genericError",
    "glassesOfWine",
    "goalName",
    "goneEveryNight",
    "guestMode",
    "history",
    "hours",
    "hoursOfSleep",
    "inTheLast",
    "justToBreakEven",
    "keepTracking",
    "knowYourBurn",
    "language",
    "lessBurn",
    "liveBurnTitle",
    "messageFailed",
    "miseryLovesCompany",
    "moneyEvaporating",
    "monthlyContribution",
    "monthlySaving",
    "monthsToGo",
    "movieTickets",
    "myExpenses",
    "newBurn",
    "noAccount",
    "noExpenses",
    "noGoalsYet",
    "noHistoryYet",
    "ofYourTallowick",
    "ofYourMonthlyBurn",
    "or",
    "password",
    "perDay",
    "perHour",
    "perHourSleep",
    "perMonthShort",
    "perWeek",
    "phoneCases",
    "pizzaSlices",
    "privacyPolicy",
    "probablyWontCancel",
    "quote1",
    "quote2",
    "quote3",
    "quote4",
    "quote5",
    "quote6",
    "quote7",
    "quote8",
    "reason",
    "reasonBugReport",
    "reasonFeature",
    "reasonOther",
    "rentUnconscious",
    "requestDeletion",
    "resetSent",
    "save",
    "savingsGoals",
    "selectExpensesToRemove",
    "sendMessage",
    "sendRequest",
    "settings",
    "shareMessage",
    "shareThePain",
    "shareTitle",
    "showingLast7",
    "signIn",
    "signInToSync",
    "signOut",
    "signedInAs",
    "signingIn",
    "sleepCosts",
    "support",
    "supportSubtitle",
    "swipeHint",
    "targetAmount",
    "terms",
    "thatsTheSameAs",
    "theme",
    "themeDark",
    "themeLight",
    "themeSystem",
    "today",
    "totalMonthly",
    "totalMonthlyBurn",
    "trackExpenses",
    "trackProgress",
    "updateBurnToTrack",
    "website",
    "whatIfCancel",
    "withdrawRequest",
    "workNeededDaily",
    "yesterday",
    "youBurn",
    "youCouldBuyButWont",
    "yourEmail",
};

// Keys of one table in table order; an unknown language such as "de" gives an empty vector, since
// its table is empty.
std::vector<std::string> keysOf(std::string_view lang) {
    std::vector<std::string> keys;
    for (const TranslationEntry& e : translations(lang)) {
        keys.emplace_back(e.key);
    }
    return keys;
}

// Each distinct {word} in the text, where word is one or more ASCII letters, digits or
// underscores; for "{a} and {a}" the set is just {"{a}"}. A set ignores order and repeats, so a
// translation may move a placeholder or use it a different number of times and still match. The
// copy to std::string is needed because sregex_iterator walks std::string iterators.
std::set<std::string> placeholdersOf(std::string_view text) {
    // Static, so the pattern is compiled once for all calls.
    static const std::regex placeholder(R"(\{[A-Za-z0-9_]+\})");
    std::set<std::string> found;
    const std::string s(text);
    for (std::sregex_iterator it(s.begin(), s.end(), placeholder), end; it != end; ++it) {
        found.insert(it->str());
    }
    return found;
}

TEST(TranslationTable, BothLanguagesHoldTheListedKeysInOrder) {
    // ASSERT stops here, before the order checks, when the list was edited without the count.
    ASSERT_EQ(kListedKeys.size(), 223u);
    EXPECT_EQ(keysOf("en"), kListedKeys);
    EXPECT_EQ(keysOf("fr"), kListedKeys);
    for (std::string_view lang : {"en", "fr"}) {
        for (const TranslationEntry& e : translations(lang)) {
            EXPECT_FALSE(e.text.empty()) << lang << " " << e.key;
        }
    }
    // Only the raw table is empty for an unknown language; Translator still reads English for it,
    // as FallbackAndPlaceholders shows.
    EXPECT_TRUE(translations("de").empty());
}

TEST(TranslationTable, FrenchKeepsExactlyTheEnglishPlaceholders) {
    const auto& en = translations("en");
    const auto& fr = translations("fr");
    // Equal sizes keep fr[i] in range for every i; entries are paired by index, not by key.
    ASSERT_EQ(en.size(), fr.size());
    for (std::size_t i = 0; i < en.size(); ++i) {
        // For widgetTrendUp, "+{pct}% vs last month" and "+{pct} % vs mois dernier" both give
        // {"{pct}"}, so the extra space passes; a renamed or dropped placeholder fails.
        EXPECT_EQ(placeholdersOf(fr[i].text), placeholdersOf(en[i].text)) << en[i].key;
    }
}

// Every ?, : or % in a French text, wherever it stands, needs the byte before it to be an ASCII
// space; a mark at position 0 fails, and so does a non-breaking space, since its UTF-8 bytes
// differ from ' '.
TEST(TranslationTable, FrenchPutsAnOrdinarySpaceBeforeQuestionMarkColonAndPercent) {
    for (const TranslationEntry& e : translations("fr")) {
        // Each search restarts one past the last hit, so every occurrence is checked; npos ends
        // the loop, and a text without any of the three is skipped.
        for (std::size_t at = e.text.find_first_of("?:%"); at != std::string_view::npos;
             at = e.text.find_first_of("?:%", at + 1)) {
            EXPECT_TRUE(at > 0 && e.text[at - 1] == ' ') << e.key << ": " << e.text;
        }
    }
}

// One expected English text; plain C strings let the cases sit in a braced array.
struct Quoted {
    const char* key;
    const char* english;
};

// Compares whole strings, so punctuation, the ellipsis character, the embedded newline and
// placeholders left unfilled all have to match exactly.
TEST(TranslationTable, EnglishTextsAsTheScreensShowThem) {
    const Quoted cases[] = {
        {"syncSignIn", "Back up"},
        {"widgetTrendUp", "+{pct}% vs last month"},
        {"renewalBody", "{amount} will be charged for {name}. Still worth it?"},
        {"remWeeklySub", "Sundays at 6 pm"},
        {"remComebackSub", "After 3 days without opening Tallowick"},
        {"stayOnTrackBody",
         "Tallowick can remind you before renewals and send a short weekly summary. You can "
         "change this anytime in Settings."},
        {"history", "7-Day History"},
        {"historyTitle", "Burn history"},
        {"noExpenses",
         "Add your fixed monthly expenses (rent, subscriptions, transport\u2026) to see what your "
         "life costs per day."},
        {"perMonthShort", "/ month"},
        {"rentUnconscious", "Your rent doesn't care if you're unconscious."},
        {"moneyEvaporating", "Your money is evaporating.\nEven while you read this."},
        {"knowYourBurn", "Now that you know your tallowick, there's only one thing left to do."},
        {"phoneCases", "cheap phone cases"},
        {"quote8", "You can't pause this subscription."},
        {"guestMode", "Guest mode: your data stays on this device."},
        {"supportSent", "Message sent. We'll get back to you soon."},
        {"deletionReason", "Reason (optional)"},
        {"noAccount", "Don't have an account? Register"},
        {"signingIn", "Signing in..."},
        {"authErrorWeakPassword", "Password must be at least 6 characters."},
        {"noGoalsYet", "No goals yet. Time to start saving?"},
        {"catTransportation", "Transportation"},
    };
    // Called with the key only, so texts holding placeholders, such as widgetTrendUp, come back
    // with them unfilled.
    const Translator t("en");
    for (const Quoted& c : cases) {
        EXPECT_EQ(t(c.key), c.english) << c.key;
    }
}

// One Translator call: language, key, parameters and the exact string expected back.
struct Call {
    const char* lang;
    const char* key;
    Params params;
    const char* expected;
};

// The {a} rows pin the order of substitution: parameters apply in the order given, each once over
// the whole running result. With a="{b}" then b="z", "{a}" becomes "{b}" and then "z"; with b
// first, b finds nothing and a then leaves "{b}". With a="{a}", "{a}-{a}" has both occurrences
// replaced in one pass and the inserted text is not scanned again.
TEST(Translate, FallbackAndPlaceholders) {
    const Call cases[] = {
        {"en", "settings", {}, "Settings"},
        {"fr", "settings", {}, "Réglages"},
        // Neither language knows it: the key itself is shown.
        {"en", "catFoo", {}, "catFoo"},
        {"fr", "catFoo", {}, "catFoo"},
        // An unknown language reads English.
        {"de", "perDay", {}, "per day"},
        {"", "perDay", {}, "per day"},
        {"en", "freedomDays", {{"n", "12"}}, "12 days"},
        {"fr", "freedomDays", {{"n", "12"}}, "12 jours"},
        {"en",
         "renewalBody",
         {{"name", "Netflix"}, {"amount", "$9.99"}},
         "$9.99 will be charged for Netflix. Still worth it?"},
        {"fr",
         "renewalBody",
         {{"amount", "9,99 €"}, {"name", "Netflix"}},
         "9,99 € seront prélevés pour Netflix. Ça vaut toujours le coup ?"},
        {"en",
         "shareMessage",
         {{"symbol", ""}, {"amount", "5000 FCFA"}},
         "I burn 5000 FCFA per day just on fixed expenses. How about you? Track yours with Tallowick."},
        // A placeholder without a parameter stays for the widget to fill.
        {"en", "widgetTrendDown", {}, "{pct}% vs last month"},
        {"fr", "widgetTrendUp", {}, "+{pct} % vs mois dernier"},
        {"en",
         "monthlyBodyDown",
         {{"daily", "$3.00"}},
         "$3.00 a day on average, {pct}% less than {prev}. Well done."},
        // Parameters that match nothing change nothing.
        {"en", "today", {{"n", "3"}, {"pct", "4"}}, "Today"},
        // Every occurrence is replaced (the key fallback carries the placeholders here).
        {"en", "{a} and {a}", {{"a", "x"}}, "x and x"},
        // The running result: a value holding a later placeholder gets it replaced too, not an earlier one.
        {"en", "{a}", {{"a", "{b}"}, {"b", "z"}}, "z"},
        {"en", "{a}", {{"b", "z"}, {"a", "{b}"}}, "{b}"},
        // A value holding its own placeholder is inserted once, not expanded forever.
        {"en", "{a}-{a}", {{"a", "{a}"}}, "{a}-{a}"},
    };
    // A fresh Translator per row, so rows share no Translator object.
    for (const Call& c : cases) {
        EXPECT_EQ(Translator(c.lang)(c.key, c.params), c.expected) << c.lang << " " << c.key;
    }
}

// English is checked word for word; French only for holding exactly one newline, so its wording
// may change while the two-line layout stays.
TEST(Translate, MoneyEvaporatingIsTwoLinesInBothLanguages) {
    EXPECT_EQ(Translator("en")("moneyEvaporating"), "Your money is evaporating.\nEven while you read this.");
    const std::string fr = Translator("fr")("moneyEvaporating");
    EXPECT_EQ(std::count(fr.begin(), fr.end(), '\n'), 1) << fr;
}

} // namespace
} // namespace tallowick
