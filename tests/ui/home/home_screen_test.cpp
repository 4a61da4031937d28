/*
 * Drives the home screen through its QML page in a test window. Each test shows HomeScreen.qml,
 * acts on items found by object name, and checks what the page shows and what reached the data
 * state, the preferences, and the notification and ad services. The helpers chain: addThroughSheet
 * opens the editor with the add button, fills it through typeInto and waits for it to close, and
 * answerOffer dismisses the reminders offer that follows a first save. Figures are matched through
 * visible FireNumber items anywhere in the window, and plain texts through their text property.
 */
#include <regex>

#include <QQuickItem>

#include "app_ui_fixture.h"
#include "data/local_repository.h"
#include "l10n/translations.h"
#include "services/ads.h"
#include "ui/common/fire_number.h"
#include "ui/home/home_view_model.h"

namespace tallowick::test {
namespace {

// Preference key for whether notifications were asked about: it is set to true once the offer is
// allowed, and stays absent while no offer has been made.
const QString notifAsked = QStringLiteral("notif_asked");

class HomeScreenTest : public AppUiTest {
  protected:
    // Empty when no object has that name, so a comparison with an expected text fails instead of
    // crashing.
    QString textOf(const QString& objectName) {
        QObject* o = find(objectName);
        return o ? o->property("text").toString() : QString();
    }
    // A FireNumber showing this text, anywhere in the window.
    bool showsFigure(const QString& text) {
        // A hidden FireNumber with the same text does not count, so a figure counts only while it
        // is on screen.
        return findWhere([&](QObject* o) {
                   auto* figure = qobject_cast<ui::FireNumber*>(o);
                   return figure && figure->isVisible() && figure->text() == text;
               }) != nullptr;
    }
    void typeInto(const QString& field, const QString& text) {
        QObject* o = find(field);
        // On failure this ends only the helper, as a gtest ASSERT returns from the enclosing void
        // function, and the calling test goes on.
        ASSERT_TRUE(o) << field.toStdString();
        // Sets the text property directly, without key events; settle() then lets the page react
        // before the next step.
        o->setProperty("text", text);
        settle();
    }
    // Opens the sheet with the add button, types, and saves.
    void addThroughSheet(const QString& name, const QString& amount) {
        // The sheet must be fully open before typing and fully gone before returning, so callers
        // can check the result straight after.
        click(QStringLiteral("addExpenseButton"));
        ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
        typeInto(QStringLiteral("nameField"), name);
        typeInto(QStringLiteral("amountField"), amount);
        click(QStringLiteral("sheetSave"));
        ASSERT_TRUE(waitGone(QStringLiteral("expenseSheet")));
    }
    void answerOffer(const QString& button) {
        ASSERT_TRUE(waitOpened(QStringLiteral("remindersOffer")));
        click(button);
        ASSERT_TRUE(waitGone(QStringLiteral("remindersOffer")));
    }
};

// The expected figures follow from a daily burn of the monthly total over 30 days.
TEST_F(HomeScreenTest, AddingAnExpenseThroughTheSheetShowsTheBurnAndTheTotal) {
    show(QStringLiteral("HomeScreen.qml"));
    // Before any expense, the page shows the empty-burn item and a zero figure, and no total.
    ASSERT_TRUE(find(QStringLiteral("emptyBurn")));
    EXPECT_TRUE(showsFigure(QStringLiteral("$0.00")));
    EXPECT_FALSE(item(QStringLiteral("total"))->isVisible());

    // The padding is trimmed from the name, and the amount is read with a space as group separator
    // and a comma as decimal mark: 1 234,50 becomes 1234.5.
    addThroughSheet(QStringLiteral("  Rent  "), QStringLiteral("1 234,50"));
    // The first saved expense brings up the reminders offer, which must be answered before the
    // page is checked further.
    answerOffer(QStringLiteral("offerNotNow"));

    ASSERT_EQ(data().expenses.size(), 1u);
    EXPECT_EQ(data().expenses[0].name, "Rent");
    EXPECT_DOUBLE_EQ(data().expenses[0].amount, 1234.5);
    EXPECT_FALSE(data().expenses[0].id.empty());
    EXPECT_EQ(data().expenses[0].createdDate, "2026-03-10T12:00:00.000");
    EXPECT_EQ(find(QStringLiteral("emptyBurn")), nullptr);
    // 1234.5 / 30 = 41.15; polled because the figure may change after the sheet has closed.
    EXPECT_TRUE(waitFor([&] { return showsFigure(QStringLiteral("$41.15")); }));
    EXPECT_EQ(textOf(QStringLiteral("total")), QStringLiteral("$1,234.50"));

    // No offer follows this second save. The total becomes 1234.5 + 65.5 = 1300, which is a burn
    // of 1300 / 30 = 43.33.
    addThroughSheet(QStringLiteral("Phone"), QStringLiteral("65.5"));
    EXPECT_TRUE(waitFor([&] { return showsFigure(QStringLiteral("$43.33")); }));
    EXPECT_EQ(textOf(QStringLiteral("total")), QStringLiteral("$1,300.00"));
}

TEST_F(HomeScreenTest, AnInvalidSaveShowsFillNameAndAmountAndStoresNothing) {
    show(QStringLiteral("HomeScreen.qml"));
    // A name of spaces only is empty once trimmed, so the save is refused even with a valid
    // amount.
    addThroughSheet(QStringLiteral("   "), QStringLiteral("12"));

    EXPECT_TRUE(waitOpened(QStringLiteral("snackBar")));
    EXPECT_EQ(textOf(QStringLiteral("snackBar")), QStringLiteral("Please fill in name and amount"));
    EXPECT_TRUE(data().expenses.empty());
    // Nothing was written under the expenses key, and the reminders offer was never made.
    EXPECT_EQ(prefs->writeCount(QStringLiteral("db_expenses")), 0);
    EXPECT_FALSE(prefs->contains(notifAsked));
}

TEST_F(HomeScreenTest, EditingKeepsIdAndCreationTimeAndTakesTheCurrencyOfNow) {
    const Expense before = seed("Gym", 12.5, "Healthcare");
    // The currency changes after seeding, so the saved edit shows whether it takes the currency of
    // now or keeps the old one.
    state().notifier(settingsProvider).setCurrency("EUR");
    show(QStringLiteral("HomeScreen.qml"));

    click(QStringLiteral("expenseTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
    EXPECT_EQ(textOf(QStringLiteral("sheetTitle")), QStringLiteral("Edit expense"));
    // A fractional amount fills the field with two decimals; a whole one appears without them, as
    // 30 does in the delete test.
    EXPECT_EQ(textOf(QStringLiteral("amountField")), QStringLiteral("12.50"));
    typeInto(QStringLiteral("nameField"), QStringLiteral("Gym club"));
    click(QStringLiteral("sheetSave"));
    ASSERT_TRUE(waitGone(QStringLiteral("expenseSheet")));
    // Polled until the edit reaches the data state; there must still be exactly one expense, so
    // the edit replaced the expense and added none.
    ASSERT_TRUE(
        waitFor([&] { return data().expenses.size() == 1 && data().expenses[0].name == "Gym club"; }));

    const Expense after = data().expenses[0];
    EXPECT_EQ(after.id, before.id);
    EXPECT_EQ(after.createdDate, before.createdDate);
    EXPECT_EQ(after.category, "Healthcare");
    EXPECT_EQ(after.currency, "EUR");
    // An edit is not a first expense, so no reminders offer appears.
    EXPECT_EQ(find(QStringLiteral("remindersOffer")), nullptr);
}

// The page shows what the data state has loaded; only the pull reloads the store.
TEST_F(HomeScreenTest, OpeningThePageReloadsNothingAndThePullReloads) {
    seed("Rent", 900);
    // Reads made while seeding form the baseline; only reads after it are counted.
    const int seeding = prefs->readCount(LocalRepository::expensesKey);
    show(QStringLiteral("HomeScreen.qml"));
    ASSERT_TRUE(waitFor([&] { return textOf(QStringLiteral("total")) == QStringLiteral("$900.00"); }));
    // Gives any late load a chance to happen before the count is checked.
    settle();
    EXPECT_EQ(prefs->readCount(LocalRepository::expensesKey) - seeding, 0);

    // The view model is found among the window's objects, so the test drives the same instance the
    // page uses.
    auto* home = qobject_cast<ui::HomeViewModel*>(
        findWhere([](QObject* o) { return qobject_cast<ui::HomeViewModel*>(o) != nullptr; }));
    ASSERT_TRUE(home);
    EXPECT_FALSE(home->refreshing());
    home->refresh();
    EXPECT_TRUE(waitFor([&] { return !home->refreshing(); }));
    EXPECT_EQ(prefs->readCount(LocalRepository::expensesKey) - seeding, 1);
}

TEST_F(HomeScreenTest, DeleteRemovesTheExpense) {
    seed("Gym", 30);
    seed("Rent", 900);
    show(QStringLiteral("HomeScreen.qml"));

    // The first tile found is opened; its amount of 30 shows that it is the Gym expense.
    click(QStringLiteral("expenseTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
    EXPECT_EQ(textOf(QStringLiteral("amountField")), QStringLiteral("30"));
    // Delete takes no further step: the store drops to one expense right after the click.
    click(QStringLiteral("sheetDelete"));
    ASSERT_TRUE(waitFor([&] { return data().expenses.size() == 1; }));
    EXPECT_EQ(data().expenses[0].name, "Rent");
    EXPECT_EQ(textOf(QStringLiteral("total")), QStringLiteral("$900.00"));
}

TEST_F(HomeScreenTest, TheFirstExpenseOffersRemindersOncePerInstallation) {
    show(QStringLiteral("HomeScreen.qml"));
    addThroughSheet(QStringLiteral("Rent"), QStringLiteral("900"));
    answerOffer(QStringLiteral("offerAllow"));
    EXPECT_EQ(prefs->getBool(notifAsked), std::optional<bool>(true));
    // The permission is asked after the offer has closed: on a busy machine that
    // can be a few turns of the event loop later.
    EXPECT_TRUE(waitFor([&] { return !notifications->permissionAsked.empty(); }));
    // After one more settle the count must be exactly one, so a second request arriving late fails
    // the test.
    settle();
    EXPECT_EQ(notifications->permissionAsked.size(), 1u);

    // Every expense gone, then a first one again: the offer is not repeated,
    // and that save is no natural break either.
    click(QStringLiteral("expenseTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
    click(QStringLiteral("sheetDelete"));
    ASSERT_TRUE(waitFor([&] { return data().expenses.empty(); }));
    // Ad breaks counted before the re-add, so the check below can show that this save adds none.
    const int breaks = state().read(servicesProvider)->ads.breaks();
    addThroughSheet(QStringLiteral("Rent"), QStringLiteral("900"));
    ASSERT_TRUE(waitFor([&] { return data().expenses.size() == 1; }));
    // Lets a late offer appear before its absence is checked.
    settle();
    EXPECT_EQ(find(QStringLiteral("remindersOffer")), nullptr);
    EXPECT_EQ(state().read(servicesProvider)->ads.breaks(), breaks);

    // Any later save is a natural break.
    addThroughSheet(QStringLiteral("Phone"), QStringLiteral("20"));
    // Polled, as the break may be counted after the sheet has closed.
    ASSERT_TRUE(waitFor([&] { return state().read(servicesProvider)->ads.breaks() == breaks + 1; }));
}

TEST_F(HomeScreenTest, TheWindowWidthDecidesBetweenOneAndTwoColumns) {
    // 899 and 900 sit on either side of the width where the layout turns to two columns.
    for (const auto& [width, twoColumns] : {std::pair{899, false}, std::pair{900, true}}) {
        show(QStringLiteral("HomeScreen.qml"), width, 800);
        QQuickItem* leading = item(QStringLiteral("leadingPart"));
        QQuickItem* expenses = item(QStringLiteral("expensesCard"));
        ASSERT_TRUE(leading && expenses);
        // With two columns, the expenses card sits at the top, to the right, as wide as the
        // leading part; with one, it starts at the left edge below the leading part.
        if (twoColumns) {
            EXPECT_EQ(expenses->y(), 0) << width;
            EXPECT_GT(expenses->x(), 0) << width;
            EXPECT_DOUBLE_EQ(expenses->width(), leading->width()) << width;
        } else {
            EXPECT_EQ(expenses->x(), 0) << width;
            EXPECT_GE(expenses->y(), leading->height()) << width;
        }
        // At both widths the home block stays within 1100 wide.
        EXPECT_LE(item(QStringLiteral("homeBlock"))->width(), 1100) << width;
    }
}

TEST_F(HomeScreenTest, TheCarouselsCardLinesUpWithTheCardBelowIt) {
    seed("Rent", 900);
    for (const int width : {360, 1400}) {
        show(QStringLiteral("HomeScreen.qml"), width, 800);
        QQuickItem* page = item(QStringLiteral("carouselCard"));
        QQuickItem* below = item(QStringLiteral("insightsCard"));
        ASSERT_TRUE(page && below) << width;
        // Compared in scene coordinates, so the cards' differing parents do not matter.
        const QPointF pageAt = page->mapToScene(QPointF(0, 0));
        const QPointF belowAt = below->mapToScene(QPointF(0, 0));
        EXPECT_DOUBLE_EQ(pageAt.x(), belowAt.x()) << width;
        EXPECT_DOUBLE_EQ(page->width(), below->width()) << width;
    }
}

TEST_F(HomeScreenTest, SwitchingTheLanguageRebuildsEveryText) {
    // The renewal day and savings balance are set before the page is shown, so the texts that
    // depend on them are among those checked.
    Expense gym = seed("Gym", 30, "Healthcare");
    gym.renewalDay = 15;
    runTask(state().notifier(dataProvider).saveExpense(gym));
    state().notifier(settingsProvider).setSavings(1000);
    QQuickItem* page = show(QStringLiteral("HomeScreen.qml"));

    // English texts that read otherwise in French, placeholders standing for anything.
    std::vector<std::regex> english;
    const auto& en = translations("en");
    const auto& fr = translations("fr");
    // Walks both tables by the same position, so they must line up entry for entry. Texts that
    // read the same in both languages are skipped, since they cannot show a missed translation.
    for (std::size_t i = 0; i < en.size(); ++i) {
        if (en[i].text == fr[i].text)
            continue;
        // Regex metacharacters are escaped first. Braces are not in that set, so placeholders such
        // as {name} survive to the next replacement, which turns each into .*.
        const std::string escaped =
            std::regex_replace(std::string(en[i].text), std::regex(R"([.^$|()\[\]*+?\\])"), R"(\$&)");
        english.emplace_back(std::regex_replace(escaped, std::regex(R"(\{[a-z]+\})"), ".*"));
    }
    // Lists each shown text that fully matches some English pattern, once for every pattern it
    // matches.
    const auto englishShown = [&] {
        QStringList found;
        for (const QString& text : shownTexts(page)) {
            for (const std::regex& r : english) {
                if (std::regex_match(text.toStdString(), r))
                    found.append(text);
            }
        }
        return found;
    };
    ASSERT_TRUE(shownTexts(page).contains(QStringLiteral("My monthly expenses")));
    // Checked before switching: without English texts on screen, an empty list afterwards would
    // prove nothing.
    ASSERT_FALSE(englishShown().isEmpty());

    state().notifier(settingsProvider).setLang("fr");
    settle();
    EXPECT_EQ(englishShown(), QStringList());
    EXPECT_TRUE(shownTexts(page).contains(QStringLiteral("Mes dépenses mensuelles")));
}

TEST_F(HomeScreenTest, TheCurrencyPickerListsTheTableAndShowsAStrangeCodeAsTheFallback) {
    // The code is written straight into the preferences, and the currency table does not know it.
    prefs->put(QStringLiteral("currency"), QStringLiteral("XYZ"));
    show(QStringLiteral("HomeScreen.qml"));
    QObject* picker = find(QStringLiteral("currencyPicker"));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->property("count").toInt(), 57);
    // For display the picker falls back to its first entry, while the setting keeps the unknown
    // code.
    EXPECT_EQ(picker->property("currentIndex").toInt(), 0);
    EXPECT_EQ(picker->property("currentText").toString(), QStringLiteral("$ USD"));
    EXPECT_EQ(state().read(settingsProvider).currency, "XYZ");

    // Emits the picker's activated signal as a user choice would; index 1 is EUR.
    QMetaObject::invokeMethod(picker, "activated", Q_ARG(int, 1));
    settle();
    EXPECT_EQ(state().read(settingsProvider).currency, "EUR");
    EXPECT_EQ(picker->property("currentText").toString(), QStringLiteral("€ EUR"));
}

} // namespace
} // namespace tallowick::test
