/*
 * Checks the editor's pure rules: the amount field's text, building an Expense from sheet input
 * for a new or an edited expense, and category icons and keys. now is a fixed time down to
 * microseconds, so a new expense's creation stamp can be compared with an exact string.
 */
#include <chrono>

#include <gtest/gtest.h>

#include "ui/editor/editor_rules.h"

namespace tallowick::ui {
namespace {

// Hour 14, minute 5, second 9 and 123456 microseconds appear as "2026-03-01T14:05:09.123456" in
// the stamp expected below.
const LocalDateTime now{std::chrono::year(2026) / 3 / 1, 14, 5, 9, 123456};

TEST(EditorRules, AmountFieldShowsWholeAmountsBareAndOthersWithTwoDecimals) {
    EXPECT_EQ(amountFieldText(30), QStringLiteral("30"));
    EXPECT_EQ(amountFieldText(12.5), QStringLiteral("12.50"));
    // 0.125 rounds up to "0.13", and 1234567.891 shows no thousands separators.
    EXPECT_EQ(amountFieldText(0.125), QStringLiteral("0.13"));
    EXPECT_EQ(amountFieldText(1234567.891), QStringLiteral("1234567.89"));
    EXPECT_EQ(amountFieldText(0), QStringLiteral("0"));
}

TEST(EditorRules, ANewExpenseIsTrimmedAndStampedAndInvalidInputBuildsNothing) {
    // A new expense gets an empty id, the trimmed name, the currency passed in and now as its
    // creation stamp; an amount of "0" is accepted.
    const std::optional<Expense> gym = buildExpense(
        std::nullopt, {QStringLiteral("  Gym  "), QStringLiteral("0"), "Healthcare", 15}, "EUR", now);
    ASSERT_TRUE(gym);
    EXPECT_EQ(gym->id, "");
    EXPECT_EQ(gym->name, "Gym");
    EXPECT_EQ(gym->amount, 0);
    EXPECT_EQ(gym->category, "Healthcare");
    EXPECT_EQ(gym->currency, "EUR");
    EXPECT_EQ(gym->createdDate, "2026-03-01T14:05:09.123456");
    EXPECT_EQ(gym->renewalDay, std::optional<int>(15));

    // A very long name is kept whole.
    const QString longName(500, u'n');
    EXPECT_EQ(buildExpense(std::nullopt, {longName, QStringLiteral("1"), "Other", std::nullopt}, "USD", now)
                  ->name.size(),
              500u);

    // Blank names after trimming, and amounts that are empty, unreadable, negative, out of range
    // or nan, all give nullopt.
    for (const auto& [name, amount] :
         {std::pair{u"", u"12"}, std::pair{u" \t ", u"12"}, std::pair{u"Gym", u""}, std::pair{u"Gym", u"abc"},
          std::pair{u"Gym", u"-5"}, std::pair{u"Gym", u"1e400"}, std::pair{u"Gym", u"nan"}}) {
        EXPECT_FALSE(buildExpense(
            std::nullopt, {QString::fromUtf16(name), QString::fromUtf16(amount), "Other", std::nullopt},
            "USD", now))
            << QString::fromUtf16(name).toStdString() << " / " << QString::fromUtf16(amount).toStdString();
    }
}

TEST(EditorRules, AnEditKeepsIdAndCreationAndTakesTheRestFromTheSheet) {
    Expense old;
    old.id = "e1";
    old.name = "Phone";
    old.amount = 12.5;
    old.category = "Mystery"; // outside the nine: kept unless a chip is picked
    old.currency = "USD";
    old.createdDate = "2025-01-02T03:04:05.006";
    old.renewalDay = 31;

    // Only id and createdDate come from the old expense; a renewal day left empty clears the old
    // 31.
    const std::optional<Expense> edited = buildExpense(
        old, {QStringLiteral("Phone plan"), QStringLiteral("15"), "Mystery", std::nullopt}, "EUR", now);
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->id, "e1");
    EXPECT_EQ(edited->createdDate, "2025-01-02T03:04:05.006");
    EXPECT_EQ(edited->name, "Phone plan");
    EXPECT_EQ(edited->amount, 15);
    EXPECT_EQ(edited->category, "Mystery");
    EXPECT_EQ(edited->currency, "EUR");
    EXPECT_EQ(edited->renewalDay, std::nullopt);
}

TEST(EditorRules, CategoryIconsMatchTheNameExactly) {
    const char* const icons[] = {"home",           "bolt",          "shopping_cart",
                                 "shield",         "subscriptions", "directions_car",
                                 "local_hospital", "credit_card",   "category"};
    // icons is indexed in the order of categories, one icon per category; "rent" and "" match no
    // name exactly and fall back to "category".
    for (std::size_t i = 0; i < categories.size(); ++i)
        EXPECT_EQ(catIcon(categories[i]), QString::fromLatin1(icons[i])) << categories[i];
    EXPECT_EQ(catIcon("rent"), QStringLiteral("category"));
    EXPECT_EQ(catIcon(""), QStringLiteral("category"));
    EXPECT_EQ(categoryKey("Rent"), "catRent");
}

} // namespace
} // namespace tallowick::ui
