// Every screen, sheet and dialog as a screen reader reads it: the tree that Qt
// gives to AT-SPI, walked in the process from the window down.

#include <cstdio>
#include <functional>

#include <QDir>
#include <QFile>
#include <QQuickItem>

#include "accessibility_tree.h"
#include "app_ui_fixture.h"
#include "data/local_repository.h"
#include "main.h"
#include "ui/editor/editor_view_models.h"
#include "ui/home/card_view_models.h"
#include "ui/savings/savings_view_model.h"
#include "ui/settings/reminders_card_view_model.h"
#include "ui/settings/settings_view_model.h"

namespace tallowick::test {
namespace {

using namespace std::chrono;

// Fourteen months of records, one on the 1st of each month, newest first.
QString fourteenMonths() {
    Json list = Json::array();
    for (int i = 13; i >= 0; --i) {
        const year_month ym = year_month(year(2025), month(2)) + months(i);
        const double daily = 20 + 3 * i;
        const BurnRecord record{dateKey(ym / day(1)), daily, daily * 30, "USD"};
        Json map = record.toMap();
        map["id"] = record.date;
        list.push_back(std::move(map));
    }
    return QString::fromStdString(list.dump());
}

class AccessibilityTest : public AppUiTest {
  protected:
    // On before any item exists, as a screen reader's session has it from the program's start.
    AccessibilityTest() { setAccessibilityActive(true); }
    ~AccessibilityTest() override { setAccessibilityActive(false); }

    // The whole program's root view on the state, as the program shows it.
    QQuickItem* openApp(int width = 1200) {
        QQuickItem* root = show(QStringLiteral("TallowickApp.qml"), width, 800);
        new TallowickAppState(reader(), theme(), root);
        settle();
        return root;
    }
    // Ten expenses, two goals, fourteen months of history and savings.
    void seedTour() {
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
            if (i % 3 == 0)
                e.renewalDay = 1 + i;
            runTask(state().notifier(dataProvider).saveExpense(e));
        }
        for (int i = 0; i < 2; ++i) {
            SavingsGoal g;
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
        return qobject_cast<T*>(findWhere([](QObject* o) { return qobject_cast<T*>(o) != nullptr; }));
    }
    // The window's tree once every frame, transition and deferred delete has run.
    AccessibleTree tree() {
        for (int i = 0; i < 3; ++i)
            waitFor([] { return false; }, 60);
        return AccessibleTree::of(&view());
    }
    static void waitFor(const std::function<bool()>& condition, int ms) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition() && elapsed.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    using AppUiTest::waitFor;

    void closePopups() {
        for (QObject* popup : openPopups(true))
            QMetaObject::invokeMethod(popup, "close");
        waitFor([&] { return openPopups(true).isEmpty(); });
    }
    void showPage(int index) {
        QQuickItem* carousel = item(QStringLiteral("burnCarousel"));
        ASSERT_TRUE(carousel);
        auto* pager = carousel->property("pager").value<QQuickItem*>();
        pager->setProperty("currentIndex", index);
        waitFor([&] {
            return pager->property("contentX").toReal() ==
                   pager->property("originX").toReal() + index * (pager->width() + 1);
        });
    }
    void openPicker(const QString& name) {
        QObject* picker = find(name);
        ASSERT_TRUE(picker) << name.toStdString();
        auto* popup = picker->property("popup").value<QObject*>();
        QMetaObject::invokeMethod(popup, "open");
        waitFor([&] { return popup->property("opened").toBool(); });
    }

    // Reads the window's tree and checks what a screen reader's user depends on.
    void expectReadable(const std::string& screen, const AccessibleTree& t) {
        QStringList unnamed;
        for (const AccessibleNode* n : t.unnamedControls())
            unnamed << roleName(n->role) + u' ' + (n->object ? n->object->objectName() : QString());
        const auto joined = [](const QStringList& list) {
            return list.join(QStringLiteral(" | ")).toStdString();
        };
        EXPECT_EQ(joined(unnamed), "") << screen << "\n" << t.dump().toStdString();
        EXPECT_EQ(joined(t.missingTexts(&view())), "") << screen << "\n" << t.dump().toStdString();
        EXPECT_EQ(joined(t.repeatedTexts()), "") << screen << "\n" << t.dump().toStdString();
        std::printf("%-28s %4d nodes, %3d unnamed controls\n", screen.c_str(), t.count(),
                    static_cast<int>(t.unnamedControls().size()));
        if (const QByteArray dir = qgetenv("TALLOWICK_A11Y_DUMP"); !dir.isEmpty()) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            QFile file(QString::fromLocal8Bit(dir) + u'/' + QString::fromStdString(screen) +
                       QStringLiteral(".txt"));
            if (file.open(QIODevice::WriteOnly))
                file.write(t.dump().toUtf8());
        }
    }

    struct Step {
        std::string name;
        std::function<void()> act;
    };
    std::vector<Step> tour() {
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
                             firstOf<ui::ExpenseEditorViewModel>()->edit(
                                 QString::fromStdString(data().expenses.front().id));
                             waitOpened(QStringLiteral("expenseSheet"));
                         }});
        steps.push_back({"renewal-picker", [this] { openPicker(QStringLiteral("renewalPicker")); }});
        steps.push_back({"add-sheet", [this] {
                             closePopups();
                             firstOf<ui::ExpenseEditorViewModel>()->add();
                             waitOpened(QStringLiteral("expenseSheet"));
                         }});
        steps.push_back({"history", go("/history")});
        steps.push_back({"settings", go("/settings")});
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
