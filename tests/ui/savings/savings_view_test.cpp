/*
 * Drives the savings screen through its QML view and reads the results back from two places: the
 * view model's goals list and the stored goals. The SavingsView fixture finds items by object name
 * and asserts that each one exists before clicking or typing into it. It settles the event loop
 * after every input, so the model and the store have caught up before the next check. Each test
 * shows the QML file first, because vm() only finds a view model once the view exists.
 */
#include <QQuickItem>

#include <gtest/gtest.h>

#include "carousel_fixture.h"
#include "model_signals.h"
#include "ui/savings/savings_view_model.h"

namespace tallowick::test {
namespace {

class SavingsView : public CarouselTest {
  protected:
    QQuickItem* popupItem(const char* objectName) { return find(objectName); }
    void click(const char* objectName) {
        QQuickItem* item = popupItem(objectName);
        // ASSERT_TRUE in a void helper returns only from the helper. The calling test carries on
        // after a missing item, but the item is reported as a failure.
        ASSERT_TRUE(item) << objectName;
        sendClick(view(), item);
        settle();
    }
    void type(const char* field, const QString& text) {
        QQuickItem* item = popupItem(field);
        ASSERT_TRUE(item) << field;
        // Text goes to whatever item has focus, so the field must take focus before sendText.
        item->forceActiveFocus();
        sendText(view(), text);
        settle();
    }
    // Reads each row's "line" role in model order, which is exactly what the list shows.
    QStringList lines() {
        QStringList out;
        ui::RowListModel* goals = vm()->goals();
        for (int i = 0; i < goals->count(); ++i)
            out.push_back(goals->data(goals->index(i), goals->role("line")).toString());
        return out;
    }
    // Takes the first SavingsViewModel found. value(0) yields null instead of failing when there
    // is none.
    ui::SavingsViewModel* vm() { return all<ui::SavingsViewModel>().value(0); }
    // Goals are read from the persisted state, not from the view model, so the checks see what was
    // actually stored.
    std::vector<SavingsGoal> stored() { return state().read(dataProvider).goals; }
};

TEST_F(SavingsView, AddingAGoalAndAContributionUpdatesTheList) {
    storeExpenses({expense("rent", 300)});
    show(QStringLiteral("SavingsView.qml"));
    ASSERT_TRUE(vm());
    EXPECT_EQ(vm()->goals()->count(), 0);

    click("addGoalButton");
    // The name is typed with spaces around it and the target with a space inside it. The checks
    // below expect the name trimmed and the target read as 5000.
    type("goalNameField", QStringLiteral("  Trip  "));
    type("goalTargetField", QStringLiteral("5 000"));
    type("goalMonthlyField", QStringLiteral("500"));
    click("goalConfirm");
    // 5000 left at 500 a month gives 10 months.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("$0.00 / $5,000.00 · 0% complete · 10 months to go")});
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].name, "Trip");
    EXPECT_EQ(stored()[0].currency, "USD");
    // The id is kept so the contribution can be shown to update this same goal rather than add a
    // new one.
    const std::string id = stored()[0].id;
    EXPECT_FALSE(id.empty());

    // The list would lay its new row out with the next frame.
    QMetaObject::invokeMethod(find("goalList"), "forceLayout");
    click("goalMenuButton");
    // The menu's first entry adds a contribution.
    QQuickItem* menuItem = findWhere([](QQuickItem* i) {
        return i->inherits("QQuickMenuItem") && i->isVisible() &&
               i->property("text").toString() == QStringLiteral("Add Contribution");
    });
    ASSERT_TRUE(menuItem);
    sendClick(view(), menuItem);
    settle();
    // "1200,00" uses a decimal comma and is read as 1200. That gives 24% of 5000, and 3800 left at
    // 500 a month is 7.6, rounded up to 8 months.
    type("amountField", QStringLiteral("1200,00"));
    click("amountConfirm");
    EXPECT_EQ(lines(), QStringList{QStringLiteral("$1,200.00 / $5,000.00 · 24% complete · 8 months to go")});
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].id, id); // the same goal, rebuilt whole
    EXPECT_EQ(stored()[0].targetAmount, 5000);
    EXPECT_EQ(stored()[0].monthlyContribution, 500);
}

// Enter in any of the new-goal dialog's fields creates the goal, as the button does.
TEST_F(SavingsView, EnterInAnyFieldOfTheGoalDialogCreatesTheGoal) {
    show(QStringLiteral("SavingsView.qml"));
    int made = 0;
    // Each pass opens a fresh dialog and presses Enter in a different field, so the stored count
    // should grow by one per pass.
    for (const char* field : {"goalNameField", "goalTargetField", "goalMonthlyField"}) {
        click("addGoalButton");
        type("goalNameField", QStringLiteral("Trip"));
        type("goalTargetField", QStringLiteral("5000"));
        type("goalMonthlyField", QStringLiteral("500"));
        popupItem(field)->forceActiveFocus();
        sendKey(view(), Qt::Key_Return);
        settle();
        // The screenshot is taken only on the first pass, when Enter was pressed in the name
        // field.
        if (made == 0)
            saveShot(view(), QStringLiteral("goal_dialog_enter_in_name"));
        // made is incremented inside the expectation, so it counts passes whether or not the check
        // held.
        EXPECT_EQ(stored().size(), static_cast<size_t>(++made)) << field;
    }
}

TEST_F(SavingsView, TheDialogsButtonsSitOnOneLine) {
    storeExpenses({expense("rent", 300)});
    SavingsGoal goal{"g1", "Trip", 5000, 0, 500, "USD"};
    // A stored goal is needed so that askContribution(0) below has a row to open the amount dialog
    // for.
    store(LocalRepository::goalsKey, {goal.toMap()}, {goal.id});
    show(QStringLiteral("SavingsView.qml"));
    // Centres are taken in scene coordinates so that buttons under different parent items can be
    // compared. The 0.5 tolerance allows for rounding.
    auto centreY = [](QQuickItem* item) { return item->mapToScene(QPointF(0, item->height() / 2)).y(); };

    click("addGoalButton");
    QQuickItem* cancel = popupItem("goalCancel");
    QQuickItem* confirm = popupItem("goalConfirm");
    ASSERT_TRUE(cancel && confirm);
    EXPECT_NEAR(centreY(cancel), centreY(confirm), 0.5);
    click("goalCancel");

    QMetaObject::invokeMethod(find("goalList"), "forceLayout");
    vm()->askContribution(0);
    settle();
    cancel = popupItem("amountCancel");
    confirm = popupItem("amountConfirm");
    ASSERT_TRUE(cancel && confirm);
    EXPECT_NEAR(centreY(cancel), centreY(confirm), 0.5);
}

TEST_F(SavingsView, ContributionsThatAreNoNumberOrCancelledChangeNothing) {
    SavingsGoal g;
    g.id = "g1";
    g.name = "Car";
    g.targetAmount = 1000;
    g.currentAmount = 100;
    store(LocalRepository::goalsKey, {g.toMap()}, {g.id});
    show(QStringLiteral("SavingsView.qml"));
    ASSERT_EQ(vm()->goals()->count(), 1);

    struct Case {
        bool confirmed;
        const char* text;
        double current;
    };
    // The cases run in order against one goal, so each expected amount builds on the one before.
    // "-150" takes 100 to -50, "1,5" adds 1.5 to give -48.5, and "1e999" and "1e308" are refused.
    // 1e13 is taken, then 100 more is refused because the total would pass the bound, and -1e13
    // brings the total back down.
    const Case cases[] = {
        {true, "abc", 100},
        {true, "1e999", 100},
        {false, "50", 100},
        {true, "0", 100},
        {true, "-150", -50}, // any number counts, also below zero
        {true, "1,5", -48.5},
        // The bound on amounts holds for each contribution and for their sum.
        {true, "1e308", -48.5},
        {true, "10000000000000", 1e13 - 48.5},
        {true, "100", 1e13 - 48.5},
        {true, "-10000000000000", -48.5},
    };
    for (const Case& c : cases) {
        // Each case asks before it answers, so every answer belongs to an open question.
        vm()->askContribution(0);
        vm()->answerAmount(c.confirmed, QString::fromLatin1(c.text));
        settle();
        EXPECT_DOUBLE_EQ(stored()[0].currentAmount, c.current) << c.text;
    }
    // An answer without a question does nothing.
    vm()->answerAmount(true, QStringLiteral("10"));
    settle();
    EXPECT_DOUBLE_EQ(stored()[0].currentAmount, -48.5);
    // -48.5 of 1000 shows as 0%, and with no monthly contribution the line has no months part.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("$-48.50 / $1,000.00 · 0% complete")});
}

TEST_F(SavingsView, AGoalWithoutNameOrPositiveTargetGivesTheSnackBarAndStoresNothing) {
    show(QStringLiteral("SavingsView.qml"));
    QStringList snack;
    // Counts the signal's emissions directly, one per refused confirmation, whatever the bar
    // itself shows.
    QObject::connect(vm(), &ui::SavingsViewModel::snackBar,
                     [&](const QString& text) { snack.push_back(text); });

    // The empty dialog, confirmed: the snack bar shows the message.
    click("addGoalButton");
    click("goalConfirm");
    ASSERT_EQ(snack.size(), 1);
    auto* bar = view().rootObject()->findChild<QObject*>(QStringLiteral("savingsSnackBar"));
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->property("visible").toBool());
    EXPECT_EQ(bar->property("text").toString(), QStringLiteral("Please fill in name and target amount"));

    struct Case {
        const char* name;
        const char* target;
    };
    // Every case is expected to be refused: a zero or negative target, a blank name, an empty
    // target, and "1,234.50", which is not read as a number here.
    const Case cases[] = {{"Trip", "0"}, {"Trip", "-5"}, {"   ", "100"}, {"Trip", ""}, {"Trip", "1,234.50"}};
    for (const Case& c : cases) {
        vm()->answerGoal(true, QString::fromLatin1(c.name), QString::fromLatin1(c.target), QString());
        settle();
    }
    // One message comes from the empty dialog and five from the cases.
    EXPECT_EQ(snack.size(), 6);
    EXPECT_EQ(snack.last(), QStringLiteral("Please fill in name and target amount"));
    // This runs while no valid goal has been saved, so an empty store proves that none of these
    // answers was written.
    vm()->answerGoal(false, QStringLiteral("Trip"), QStringLiteral("100"), QString()); // cancelled: nothing
    EXPECT_EQ(snack.size(), 6);
    EXPECT_TRUE(stored().empty());

    // A monthly contribution that is no number is 0.
    vm()->answerGoal(true, QStringLiteral("Bike"), QStringLiteral("300"), QStringLiteral("lots"));
    settle();
    ASSERT_EQ(stored().size(), 1u);
    EXPECT_EQ(stored()[0].monthlyContribution, 0);
    // With the monthly contribution at 0, the line has no months-to-go part.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("$0.00 / $300.00 · 0% complete")});
}

TEST_F(SavingsView, DeletingAGoalRemovesItAtOnce) {
    SavingsGoal a;
    a.id = "a";
    a.name = "A";
    a.targetAmount = 10;
    SavingsGoal b = a;
    b.id = "b";
    b.name = "B";
    store(LocalRepository::goalsKey, {a.toMap(), b.toMap()}, {a.id, b.id});
    show(QStringLiteral("SavingsView.qml"));
    ASSERT_EQ(vm()->goals()->count(), 2);
    {
        // The recorder sits in its own block so it disconnects before the later checks.
        ModelSignals rowSignals(vm()->goals());
        vm()->deleteGoal(0);
        settle();
        // The one row goes; the other stays as it is.
        EXPECT_EQ(rowSignals.said, std::vector<std::string>{"remove 0-0"});
    }
    ASSERT_EQ(vm()->goals()->count(), 1);
    ui::RowListModel* goals = vm()->goals();
    // The survivor is B, so it was row 0 (A) that was removed.
    EXPECT_EQ(goals->data(goals->index(0), goals->role("name")).toString(), QStringLiteral("B"));
}

} // namespace
} // namespace tallowick::test
