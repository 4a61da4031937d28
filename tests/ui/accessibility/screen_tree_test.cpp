// Every screen, sheet and dialog as a screen reader reads it: the tree that Qt
// gives to AT-SPI, walked in the process from the window down.

#include <algorithm>
#include <cstdio>
#include <functional>

#include <QDir>
#include <QFile>
#include <QQuickItem>

#include "accessibility_tree.h"
#include "app_ui_fixture.h"
#include "data/local_repository.h"
#include "fourteen_months.h"
#include "main.h"
#include "ui/editor/editor_view_models.h"
#include "ui/home/card_view_models.h"
#include "ui/savings/savings_view_model.h"
#include "ui/settings/reminders_card_view_model.h"
#include "ui/settings/settings_view_model.h"

namespace tallowick::test {
namespace {

using namespace std::chrono;

// Shown app windows, routing and data helpers come from AppUiTest. Accessibility is switched on
// before any item is built and off again when each test ends, so every test starts from off before
// its own constructor turns it on.
class AccessibilityTest : public AppUiTest {
  protected:
    // On before any item exists, as a screen reader's session has it from the program's start.
    AccessibilityTest() { setAccessibilityActive(true); }
    ~AccessibilityTest() override { setAccessibilityActive(false); }

    // The whole program's root view on the state, as the program shows it.
    QQuickItem* openApp(int width = 1200) {
        // The view is shown first and its root passed to the new state. settle() then runs pending
        // work before any caller reads the tree.
        QQuickItem* root = show(QStringLiteral("TallowickApp.qml"), width, 800);
        new TallowickAppState(reader(), theme(), root);
        settle();
        return root;
    }
    // Ten expenses, two goals, fourteen months of history and savings.
    void seedTour() {
        // History goes straight into prefs under the local repository's key, while expenses and
        // goals are saved through the data notifier.
        prefs->put(LocalRepository::historyKey, fourteenMonths());
        const char* names[] = {"Rent", "Electricity", "Streaming", "Phone",         "Car insurance",
                               "Gym",  "Bus pass",    "Internet",  "Cloud storage", "Water"};
        const char* categories[] = {"Rent",          "Utilities",  "Subscriptions",  "Utilities",
                                    "Insurance",     "Healthcare", "Transportation", "Utilities",
                                    "Subscriptions", "Utilities"};
        const double amounts[] = {1200, 64.5, 15.99, 29, 48, 35, 75, 40, 2.99, 20};
        for (int i = 0; i < 10; ++i) {
            Expense e;
            e.name = names[i];
            e.amount = amounts[i];
            e.category = categories[i];
            e.createdDate = "2026-01-01T10:00:00.000";
            // Every third expense (i = 0, 3, 6, 9) gets renewal day 1 + i, that is days 1, 4, 7
            // and 10. The others have none.
            if (i % 3 == 0)
                e.renewalDay = 1 + i;
            runTask(state().notifier(dataProvider).saveExpense(e));
        }
        for (int i = 0; i < 2; ++i) {
            SavingsGoal g;
            // i = 0 is the emergency fund (5000 target, 1200 saved, 500 a month) and i = 1 the
            // trip (1800, 450, 150).
            g.name = i ? "Trip to Lisbon" : "Emergency fund";
            g.targetAmount = i ? 1800 : 5000;
            g.currentAmount = i ? 450 : 1200;
            g.monthlyContribution = i ? 150 : 500;
            runTask(state().notifier(dataProvider).saveGoal(g));
        }
        state().notifier(settingsProvider).setSavings(5000);
        settle();
    }

    template <class T> T* firstOf() {
        // Null when no such object exists. The tour calls view-model methods on the result without
        // a check, so the screen holding that view model must already be shown.
        return qobject_cast<T*>(findWhere([](QObject* o) { return qobject_cast<T*>(o) != nullptr; }));
    }
    // The window's tree once every frame, transition and deferred delete has run.
    AccessibleTree tree() {
        // A predicate that is never true makes each waitFor run its full 60 timeout, so every call
        // pauses three such spans before reading the tree.
        for (int i = 0; i < 3; ++i)
            waitFor([] { return false; }, 60);
        return AccessibleTree::of(&view());
    }

    void closePopups() {
        // Each step that opens its own popup calls this first, so the previous step's dialog is
        // not read into the new screen's tree.
        for (QObject* popup : openPopups(true))
            QMetaObject::invokeMethod(popup, "close");
        waitFor([&] { return openPopups(true).isEmpty(); });
    }
    void showPage(int index) {
        QQuickItem* carousel = item(QStringLiteral("burnCarousel"));
        // On failure this returns from the helper only, and the caller's step carries on.
        ASSERT_TRUE(carousel);
        auto* pager = carousel->property("pager").value<QQuickItem*>();
        pager->setProperty("currentIndex", index);
        waitFor([&] {
            // The pager's step per page is its width plus one. Example: page 3 of a 400-wide pager
            // at origin 0 ends at contentX 1203.
            return pager->property("contentX").toReal() ==
                   pager->property("originX").toReal() + index * (pager->width() + 1);
        });
    }
    void openPicker(const QString& name) {
        QObject* picker = find(name);
        ASSERT_TRUE(picker) << name.toStdString();
        auto* popup = picker->property("popup").value<QObject*>();
        // Opens the picker's own popup directly rather than clicking the picker, then waits on its
        // opened property.
        QMetaObject::invokeMethod(popup, "open");
        waitFor([&] { return popup->property("opened").toBool(); });
    }

    // Reads the window's tree and checks what a screen reader's user depends on.
    void expectReadable(const std::string& screen, const AccessibleTree& t) {
        QStringList unnamed;
        for (const AccessibleNode* n : t.unnamedControls())
            // Qt 6.4's text input keeps no name on a password field, whatever it is given.
            if (!n->object || n->object->objectName() != QStringLiteral("loginPassword"))
                unnamed << roleName(n->role) + u' ' + (n->object ? n->object->objectName() : QString());
        // missingTexts appends the class names after " (", so these prefixes drop exactly the
        // password field's label in English and in French.
        QStringList missing = t.missingTexts(&view());
        missing.removeIf([](const QString& text) {
            return text.startsWith(QStringLiteral("Password (")) ||
                   text.startsWith(QStringLiteral("Mot de passe ("));
        });
        const auto joined = [](const QStringList& list) {
            return list.join(QStringLiteral(" | ")).toStdString();
        };
        // Each list is joined with " | " and compared with "", so one failure message shows every
        // offending text, the screen's name and the full dump.
        EXPECT_EQ(joined(unnamed), "") << screen << "\n" << t.dump().toStdString();
        EXPECT_EQ(joined(missing), "") << screen << "\n" << t.dump().toStdString();
        EXPECT_EQ(joined(t.repeatedTexts()), "") << screen << "\n" << t.dump().toStdString();
        // Printed for every screen, pass or fail, as a summary of the tour.
        std::printf("%-28s %4d nodes, %3d unnamed controls\n", screen.c_str(), t.count(),
                    static_cast<int>(t.unnamedControls().size()));
        // When TALLOWICK_A11Y_DUMP names a directory, each screen's dump is written there as its
        // name plus .txt, e.g. en-home.txt. The directory is created first.
        if (const QByteArray dir = qgetenv("TALLOWICK_A11Y_DUMP"); !dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            QFile file(QString::fromLocal8Bit(dir) + u'/' + QString::fromStdString(screen) +
                       QStringLiteral(".txt"));
            if (file.open(QIODevice::WriteOnly))
                file.write(t.dump().toUtf8());
        }
    }

    // One stop of the tour: the action that brings a screen up, run before its tree is read.
    struct Step {
        std::string name;
        std::function<void()> act;
    };
    std::vector<Step> tour() {
        // Builds an action that closes popups, resets the router to "/", pushes the location
        // unless it is "/", and then waits until a stack view exists and is no longer busy,
        // meaning the transition has ended.
        auto go = [this](const char* location) {
            return [this, location] {
                closePopups();
                router().go(QStringLiteral("/"));
                if (QString::fromLatin1(location) != u'/')
                    router().push(QString::fromLatin1(location));
                waitFor([&] {
                    QObject* stack = findWhere([](QObject* o) { return o->inherits("QQuickStackView"); });
                    return stack && !stack->property("busy").toBool();
                });
            };
        };
        std::vector<Step> steps;
        steps.push_back({"home", go("/")});
        const char* pages[] = {"main",    "sleep",   "whatif", "recent", "analytics",
                               "savings", "reality", "live",   "share"};
        // Starts at 1 because page 0 is what the home step already shows. This gives steps
        // page-sleep through page-share, with each name matching its page index.
        for (int i = 1; i < 9; ++i)
            steps.push_back({std::string("page-") + pages[i], [this, i] { showPage(i); }});
        steps.push_back({"goal-menu", [this] {
                             showPage(5);
                             QMetaObject::invokeMethod(find(QStringLiteral("goalMenuButton")), "clicked");
                             waitFor([&] {
                                 return findWhere([](QObject* o) {
                                     return o->inherits("QQuickMenu") && o->property("opened").toBool();
                                 });
                             });
                         }});
        steps.push_back({"goal-dialog", [this] {
                             closePopups();
                             firstOf<ui::SavingsViewModel>()->addGoal();
                             waitFor([&] { return !openPopups().isEmpty(); });
                         }});
        steps.push_back({"amount-dialog", [this] {
                             closePopups();
                             // Index 0 asks for a contribution to the first goal, so the seeded
                             // goals must exist.
                             firstOf<ui::SavingsViewModel>()->askContribution(0);
                             waitFor([&] { return !openPopups().isEmpty(); });
                         }});
        steps.push_back({"share-dialog", [this] {
                             closePopups();
                             showPage(8);
                             QMetaObject::invokeMethod(find(QStringLiteral("shareButton")), "clicked");
                             waitFor([&] { return !openPopups().isEmpty(); });
                         }});
        steps.push_back({"home-again", [this] {
                             closePopups();
                             showPage(0);
                         }});
        // No closePopups or navigation here, so this step relies on home-again having left page 0
        // of home showing.
        steps.push_back({"currency-picker", [this] { openPicker(QStringLiteral("currencyPicker")); }});
        steps.push_back({"savings-dialog", [this] {
                             closePopups();
                             firstOf<ui::InsightsCardViewModel>()->editSavings();
                             waitOpened(QStringLiteral("savingsDialog"));
                         }});
        steps.push_back({"worth-it-dialog", [this] {
                             closePopups();
                             firstOf<ui::InsightsCardViewModel>()->worthIt();
                             waitOpened(QStringLiteral("worthItDialog"));
                         }});
        steps.push_back({"expense-sheet", [this] {
                             closePopups();
                             // Edits the first stored expense, so seedTour must have saved at
                             // least one.
                             firstOf<ui::ExpenseEditorViewModel>()->edit(
                                 QString::fromStdString(data().expenses.front().id));
                             waitOpened(QStringLiteral("expenseSheet"));
                         }});
        // Opens inside the expense sheet that the previous step left open.
        steps.push_back({"renewal-picker", [this] { openPicker(QStringLiteral("renewalPicker")); }});
        steps.push_back({"add-sheet", [this] {
                             closePopups();
                             firstOf<ui::ExpenseEditorViewModel>()->add();
                             waitOpened(QStringLiteral("expenseSheet"));
                         }});
        steps.push_back({"history", go("/history")});
        steps.push_back({"settings", go("/settings")});
        // Relies on the settings step just before it having pushed the settings page.
        steps.push_back({"theme-picker", [this] { openPicker(QStringLiteral("themePicker")); }});
        steps.push_back({"support-dialog", [this] {
                             closePopups();
                             firstOf<ui::SettingsViewModel>()->contact();
                             waitOpened(QStringLiteral("supportDialog"));
                         }});
        steps.push_back({"time-picker", [this] {
                             closePopups();
                             firstOf<ui::RemindersCardViewModel>()->pickEveningTime();
                             waitOpened(QStringLiteral("timePicker"));
                         }});
        steps.push_back({"login", go("/login")});
        return steps;
    }
};

TEST_F(AccessibilityTest, EveryScreenOfTheTourNamesEveryControlAndCarriesEveryText) {
    seedTour();
    openApp();
    // The tour is rebuilt and run in order for each language, with screens named like
    // "fr-goal-dialog". Popups are closed before switching language so French starts without
    // English's last dialog.
    for (const char* lang : {"en", "fr"}) {
        state().notifier(settingsProvider).setLang(lang);
        for (const Step& step : tour()) {
            step.act();
            expectReadable(std::string(lang) + "-" + step.name, tree());
        }
        closePopups();
    }
}

} // namespace
} // namespace tallowick::test

namespace tallowick::test {
namespace {

std::vector<QString> names(const std::vector<const AccessibleNode*>& nodes) {
    std::vector<QString> found;
    for (const AccessibleNode* n : nodes)
        found.push_back(n->name);
    return found;
}

TEST_F(AccessibilityTest, ExpenseRowsAreOneItemNamedAsShownAndAPastedNovelIsCut) {
    // The expense that seed gave back is saved again with renewal day 1, so its row reads "Day 1".
    Expense rent = seed("Rent", 1200, "Rent");
    rent.renewalDay = 1;
    runTask(state().notifier(dataProvider).saveExpense(rent));
    seed(std::string(10'000, 'x'), 50, "Other");
    openApp();
    const AccessibleTree t = tree();
    std::vector<const AccessibleNode*> rows;
    for (const AccessibleNode* n : t.withRole(QAccessible::ListItem))
        if (n->object && n->object->objectName() == QStringLiteral("expenseTile"))
            rows.push_back(n);
    ASSERT_EQ(rows.size(), 2u) << t.dump().toStdString();
    // The row name joins name, category, renewal day and amount with commas. A non-breaking space
    // comes before "month".
    EXPECT_EQ(rows[0]->name, QStringLiteral("Rent, Rent, Day 1, $1,200.00 /\u00A0month"));
    // The 10,000-character name must be cut so the whole row name stays within 400 characters,
    // while it still starts with the name and ends with category and amount.
    EXPECT_LE(rows[1]->name.size(), 400);
    EXPECT_TRUE(rows[1]->name.startsWith(QString(100, u'x')));
    EXPECT_TRUE(rows[1]->name.endsWith(QStringLiteral(", Other, $50.00 /\u00A0month")))
        << rows[1]->name.toStdString();
    // One item each: nothing of the row is read again below it.
    EXPECT_TRUE(t.childrenOf(rows[0]).empty());
    EXPECT_TRUE(t.childrenOf(rows[1]).empty());
}

TEST_F(AccessibilityTest, EmptyListsReadTheirEmptyStateText) {
    // "[]" stores an empty history, so both the home total and the history page show their empty
    // states.
    prefs->put(LocalRepository::historyKey, QStringLiteral("[]"));
    openApp();
    AccessibleTree t = tree();
    EXPECT_TRUE(t.named(QStringLiteral("$0.00")));
    EXPECT_TRUE(t.allText().contains(QStringLiteral("Add your fixed monthly expenses")))
        << t.dump().toStdString();
    expectReadable("empty-home", t);

    router().push(QStringLiteral("/history"));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("historyEmpty")) != nullptr; }));
    t = tree();
    const AccessibleNode* empty = t.nodeOf(find(QStringLiteral("historyEmpty")));
    ASSERT_TRUE(empty) << t.dump().toStdString();
    EXPECT_EQ(empty->role, QAccessible::StaticText);
    // Compared raw, not normalized, so the line break between the two sentences must stay in the
    // name.
    EXPECT_EQ(empty->name, QStringLiteral("No history yet.\nUpdate your burn to start tracking."));
    expectReadable("empty-history", t);
}

TEST_F(AccessibilityTest, CategoryChipsAreRadioButtonsOfOneNamedGroup) {
    openApp();
    for (const char* lang : {"en", "fr"}) {
        state().notifier(settingsProvider).setLang(lang);
        closePopups();
        firstOf<ui::ExpenseEditorViewModel>()->add();
        ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
        auto* sheet =
            find(QStringLiteral("expenseSheet"))->property("request").value<ui::ExpenseSheetViewModel*>();
        // Chips 0 and 4 are chosen in turn, and each time only the chosen one of the nine may read
        // as checked.
        for (int chosen : {0, 4}) {
            sheet->selectCategory(chosen);
            const AccessibleTree t = tree();
            const auto groups = t.withRole(QAccessible::Grouping);
            ASSERT_EQ(groups.size(), 1u) << t.dump().toStdString();
            EXPECT_EQ(groups[0]->name,
                      QString::fromUtf8(std::string(lang) == "en" ? "Category" : "Catégorie"));
            const auto chips = t.childrenOf(groups[0]);
            ASSERT_EQ(chips.size(), 9u);
            for (int i = 0; i < 9; ++i) {
                EXPECT_EQ(chips[i]->role, QAccessible::RadioButton);
                EXPECT_FALSE(chips[i]->name.isEmpty());
                EXPECT_EQ(bool(chips[i]->state.checked), i == chosen) << i;
            }
        }
    }
}

TEST_F(AccessibilityTest, TheCarouselIsAPageTabListWithItsPageSelected) {
    seed("Rent", 1200, "Rent");
    openApp();
    // Checked on the first page and on page 3: the list always holds all nine tabs in order, and
    // only the shown page is selected. No tab is focusable.
    for (int page : {0, 3}) {
        showPage(page);
        const AccessibleTree t = tree();
        const auto lists = t.withRole(QAccessible::PageTabList);
        ASSERT_EQ(lists.size(), 1u) << t.dump().toStdString();
        std::vector<const AccessibleNode*> tabs;
        for (const AccessibleNode* n : t.childrenOf(lists[0]))
            if (n->role == QAccessible::PageTab)
                tabs.push_back(n);
        EXPECT_EQ(names(tabs), (std::vector<QString>{
                                   QStringLiteral("You burn"), QStringLiteral("While you sleep"),
                                   QStringLiteral("What if you cancel something?"),
                                   QStringLiteral("7-Day History"), QStringLiteral("Expense Analysis"),
                                   QStringLiteral("Savings Goals"), QStringLiteral("That's the same as"),
                                   QStringLiteral("Burning right now"), QStringLiteral("Share the pain")}));
        for (int i = 0; i < static_cast<int>(tabs.size()); ++i) {
            EXPECT_EQ(bool(tabs[i]->state.selected), i == page) << i;
            EXPECT_FALSE(tabs[i]->state.focusable) << i;
        }
    }
}

TEST_F(AccessibilityTest, SettingsNameSwitchesByTheirRowAndGroupTheLanguages) {
    openApp();
    router().push(QStringLiteral("/settings"));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("remindersCard")) != nullptr; }));
    for (const char* lang : {"en", "fr"}) {
        state().notifier(settingsProvider).setLang(lang);
        const bool en = std::string(lang) == "en";
        const AccessibleTree t = tree();
        const AccessibleNode* weekly = t.nodeOf(find(QStringLiteral("reminderSwitch_1")));
        ASSERT_TRUE(weekly) << t.dump().toStdString();
        EXPECT_EQ(weekly->name,
                  en ? QStringLiteral("Weekly summary") : QStringLiteral("Résumé hebdomadaire"));
        EXPECT_EQ(weekly->description,
                  en ? QStringLiteral("Sundays at 6 pm") : QStringLiteral("Le dimanche à 18 h"));
        const AccessibleNode* time = t.nodeOf(find(QStringLiteral("eveningTime")));
        ASSERT_TRUE(time);
        EXPECT_EQ(time->role, QAccessible::Button);
        // The evening time reads the same in both languages, as a 24-hour time on a button.
        EXPECT_EQ(time->name, QStringLiteral("20:00"));
        const AccessibleNode* group = t.named(en ? QStringLiteral("Language") : QStringLiteral("Langue"));
        ASSERT_TRUE(group);
        EXPECT_EQ(group->role, QAccessible::Grouping);
        // The language group holds FR then EN whichever language is active.
        EXPECT_EQ(names(t.childrenOf(group)),
                  (std::vector<QString>{QStringLiteral("FR"), QStringLiteral("EN")}));
        const AccessibleNode* theme = t.nodeOf(find(QStringLiteral("themePicker")));
        ASSERT_TRUE(theme);
        EXPECT_EQ(theme->name, en ? QStringLiteral("Theme") : QStringLiteral("Thème"));
        // The theme picker has exactly one child, which names the current theme.
        ASSERT_EQ(t.childrenOf(theme).size(), 1u);
        EXPECT_EQ(t.childrenOf(theme)[0]->name, en ? QStringLiteral("Dark") : QStringLiteral("Sombre"));
    }
}

TEST_F(AccessibilityTest, OnlyTheTopPageIsInTheTree) {
    seed("Rent", 1200, "Rent");
    openApp();
    QObject* home = find(QStringLiteral("burnCarousel"));
    ASSERT_TRUE(home);
    EXPECT_TRUE(tree().nodeOf(home));
    router().push(QStringLiteral("/settings"));
    // Each poll rebuilds the tree through tree(), which itself waits, so home must leave the tree
    // once settings is on top.
    ASSERT_TRUE(waitFor([&] { return !tree().nodeOf(home); }));
    QPointer<QObject> settings = find(QStringLiteral("settingsList"));
    ASSERT_TRUE(settings);
    EXPECT_TRUE(tree().nodeOf(find(QStringLiteral("signInTile"))));
    router().pop();
    // The QPointer turns null only when the settings page is destroyed on pop, and home must be
    // back in the tree by then.
    ASSERT_TRUE(waitFor([&] { return !settings && tree().nodeOf(home); }));
}

TEST_F(AccessibilityTest, HistoryBarsAreItemsNamedByMonthAndAmount) {
    prefs->put(LocalRepository::historyKey, fourteenMonths());
    openApp();
    router().push(QStringLiteral("/history"));
    ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("historyBars")) != nullptr; }));
    const AccessibleTree t = tree();
    const auto charts = t.withRole(QAccessible::Chart);
    ASSERT_EQ(charts.size(), 1u) << t.dump().toStdString();
    const auto bars = t.childrenOf(charts[0]);
    // One bar per stored month, oldest first and newest last, each named by month and amount.
    ASSERT_EQ(bars.size(), 14u);
    EXPECT_EQ(bars.front()->name, QStringLiteral("February 2025, $20.00"));
    EXPECT_EQ(bars.back()->name, QStringLiteral("March 2026, $59.00"));
}

// Global because the handler must be a lambda without captures to be passed to
// installUpdateHandler. The test clears it before use.
std::vector<std::pair<QAccessible::Role, QString>> shownAlerts;

TEST_F(AccessibilityTest, SnackBarsAreAnnouncedAsAlerts) {
    shownAlerts.clear();
    openApp();
    // Records role and name for show and name-change events only. Events are not passed on to the
    // previous handler while this one is installed, and it is restored after the wait.
    const auto previous = QAccessible::installUpdateHandler([](QAccessibleEvent* event) {
        if (event->type() != QAccessible::ObjectShow && event->type() != QAccessible::NameChanged)
            return;
        if (QAccessibleInterface* iface = event->accessibleInterface())
            shownAlerts.emplace_back(iface->role(), iface->text(QAccessible::Name));
    });
    QMetaObject::invokeMethod(find(QStringLiteral("snackBar")), "show",
                              Q_ARG(QVariant, QStringLiteral("Saved.")));
    waitFor([] { return false; }, 300);
    QAccessible::installUpdateHandler(previous);
    // The snack bar's text must have been announced through a node with the alert role.
    EXPECT_NE(std::find(shownAlerts.begin(), shownAlerts.end(),
                        std::pair(QAccessible::AlertMessage, QStringLiteral("Saved."))),
              shownAlerts.end());
}

} // namespace
} // namespace tallowick::test
