// Every screen and popup of the program in both themes, saved as PNG files,
// to compare what the two scene graph backends draw:
//   TALLOWICK_RENDERER=gl       bench_ui_tour_screens DIR/gl
//   TALLOWICK_RENDERER=software bench_ui_tour_screens DIR/software
// An optional window width and language follow the folder
// (bench_ui_tour_screens DIR 360 fr), to look at narrow windows and French.
// then compare the files of the same name pixel by pixel
// (bench/ui_tour_compare.sh does both). The store is a fresh one in
// $TALLOWICK_HOME with eight expenses, two goals and fourteen months of records.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTimer>

#include "bench_help.h"
#include "common/paths.h"
#include "core/records.h"
#include "daily_records.h"
#include "data/local_repository.h"
#include "interface_file.h"
#include "kv_store/json_kv_store.h"
#include "launch.h"
#include "platform/registry.h"
#include "scene_graph_backend.h"
#include "state/data_notifier.h"
#include "state/settings.h"
#include "ui/common/app_scope.h"
#include "ui/common/router.h"
#include "ui/editor/editor_view_models.h"
#include "ui/home/card_view_models.h"
#include "ui/savings/savings_view_model.h"

using namespace tallowick;

namespace {

// Overwrites the default store on each run with eight expenses, two goals and 420 days of records,
// awaiting each write in order.
QCoro::Task<void> seedStore() {
    auto store = plugins::JsonKeyValueStore::openDefault();
    Json expenses = Json::array();
    const char* names[] = {"Rent",          "Electricity",
                           "Streaming",     "Phone",
                           "Car insurance", "Gym",
                           "Bus pass",      "Cloud storage with a rather long name that does not fit"};
    const char* categories[] = {"Rent",      "Utilities",  "Subscriptions",  "Utilities",
                                "Insurance", "Healthcare", "Transportation", "Subscriptions"};
    const double amounts[] = {950, 64.5, 15.99, 29, 48, 35, 75, 2.99};
    for (int i = 0; i < 8; ++i) {
        Expense e;
        e.id = "e" + std::to_string(i);
        e.name = names[i];
        e.amount = amounts[i];
        e.category = categories[i];
        e.createdDate = "2026-01-01T10:00:00.000";
        // Expenses 0, 3 and 6 get renewal days 5, 8 and 11.
        if (i % 3 == 0)
            e.renewalDay = 5 + i;
        Json map = e.toMap();
        map["id"] = e.id;
        expenses.push_back(std::move(map));
    }
    Json goals = Json::array();
    for (int i = 0; i < 2; ++i) {
        SavingsGoal g;
        g.id = "g" + std::to_string(i);
        g.name = i ? "Trip to Lisbon" : "Emergency fund";
        g.targetAmount = i ? 1800 : 5000;
        g.currentAmount = i ? 450 : 1200;
        g.monthlyContribution = i ? 150 : 500;
        Json map = g.toMap();
        map["id"] = g.id;
        goals.push_back(std::move(map));
    }
    // ((day / 30) * 37) % 250 keeps each value the same over 30 days: day 45 gives 937 and day 210
    // gives 259 % 250 + 900 = 909.
    const Json history = bench::dailyRecords(420, [](int day) { return 900 + (day / 30) * 37 % 250; });
    co_await store->setString(LocalRepository::expensesKey, QString::fromStdString(expenses.dump()));
    co_await store->setString(LocalRepository::goalsKey, QString::fromStdString(goals.dump()));
    co_await store->setString(LocalRepository::historyKey, QString::fromStdString(history.dump()));
}

// Pre-order search by object name. A hidden item is never returned, but its children are still
// searched.
QQuickItem* findItem(QQuickItem* item, const char* name) {
    if (!item)
        return nullptr;
    if (item->isVisible() && item->objectName() == QLatin1String(name))
        return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = findItem(child, name))
            return found;
    return nullptr;
}

// Every object of the window: the items drawn and the objects each one holds.
// The QML root is an item of the window but no QObject child of it, and a popup
// is an object of its owner while its item is drawn in the window's overlay, so
// both trees are walked.
std::vector<QObject*> allObjects(QQuickWindow* window) {
    // Iterative walk with a stack, so the order is not tree order. The seen set stops repeats,
    // since an object can be reached both as a QObject child and as a child item.
    std::vector<QObject*> found;
    QSet<QObject*> seen;
    std::vector<QObject*> todo{window->contentItem()};
    while (!todo.empty()) {
        QObject* o = todo.back();
        todo.pop_back();
        if (!o || seen.contains(o))
            continue;
        seen.insert(o);
        found.push_back(o);
        for (QObject* child : o->children())
            todo.push_back(child);
        // Pushing each item's QObject parent also climbs upward, toward whatever owns the items;
        // the seen set ends the loop this would make.
        if (auto* item = qobject_cast<QQuickItem*>(o)) {
            for (QQuickItem* child : item->childItems())
                todo.push_back(child);
            // A popup's item: its popup is its QObject parent.
            todo.push_back(item->parent());
        }
    }
    return found;
}

// Returns whichever object of type T the walk meets first, taking a full walk on each call, or
// null if there is none.
template <class T> T* first(QQuickWindow* window) {
    for (QObject* o : allObjects(window))
        if (auto* t = qobject_cast<T*>(o))
            return t;
    return nullptr;
}

// Closes every open popup, drop-down lists and menus included (Escape would need the focus).
void closePopups(QQuickWindow* window) {
    // The list is taken in full before any popup is closed, and only popups whose opened property
    // is true are asked to close.
    for (QObject* o : allObjects(window))
        if (o->inherits("QQuickPopup") && o->property("opened").toBool())
            QMetaObject::invokeMethod(o, "close");
}

// name becomes the PNG file's base name; act runs on the GUI thread, and the shot is taken 1500 ms
// later.
struct Step {
    std::string name;
    std::function<void(QQuickWindow*)> act;
};

} // namespace

int main(int argc, char* argv[]) {
    tallowick::bench::answerHelp(
        argc, argv,
        "usage: bench_ui_tour_screens [DIR [WIDTH [LANG]]]\n"
        "  Saves every screen and popup of the program in both themes as PNG files in DIR\n"
        "  (default ./tour), with an optional window width and language (en, fr), on a\n"
        "  fresh store in $TALLOWICK_HOME. TALLOWICK_RENDERER=gl|software picks the\n"
        "  backend; bench/ui_tour_compare.sh compares the two. Needs an X server.\n");
    QGuiApplication application(argc, argv);
    // Defaults: the folder "tour", width 0 (keep the window's size) and no language (keep the
    // setting).
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("tour");
    const int width = argc > 2 ? std::atoi(argv[2]) : 0;
    const std::string lang = argc > 3 ? argv[3] : "";
    // mkpath also makes nested folders such as DIR/gl.
    QDir().mkpath(dir);
    {
        // Seeds before launch, so the program's first load reads this data; events are pumped
        // until the writes end.
        QCoro::Task<void> task = seedStore();
        while (!task.isReady())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    host::chooseSceneGraphBackend();
    int status = 0;
    {
        host::Launched launched = host::launch(QString::fromUtf16(host::mainInterfaceFile));
        if (launched.windows.empty())
            return 1;
        QQuickWindow* window = launched.windows.front().get();
        if (width > 0) {
            // The minimum is lowered only when the asked width is below it, so a narrow width such
            // as 360 can be reached; a wider one leaves the minimum as it is.
            window->setMinimumWidth(std::min(width, window->minimumWidth()));
            window->resize(width, window->height());
        }

        // page(i) makes an action that sets the carousel pager's currentIndex; without a carousel
        // or pager it does nothing.
        auto page = [](int index) {
            return [index](QQuickWindow* w) {
                QQuickItem* carousel = findItem(w->contentItem(), "burnCarousel");
                if (auto* pager = carousel ? carousel->property("pager").value<QQuickItem*>() : nullptr)
                    pager->setProperty("currentIndex", index);
            };
        };
        auto settings = []() -> SettingsNotifier& { return AppScope::reader().notifier(settingsProvider); };
        std::vector<Step> steps;
        // Each theme gets 20 steps, so 40 files in all, named like "light-page-sleep".
        for (const char* theme : {"light", "dark"}) {
            const std::string t = theme;
            // Closes popups, routes to "/", then sets the theme, and the language when one was
            // given, so each theme starts from the home screen.
            steps.push_back({t + "-home", [t, settings, lang](QQuickWindow* w) {
                                 closePopups(w);
                                 AppScope::reader().read(ui::routerProvider)->go(QStringLiteral("/"));
                                 settings().setTheme(t == "dark" ? ThemeMode::dark : ThemeMode::light);
                                 if (!lang.empty())
                                     settings().setLang(lang);
                             }});
            const char* pages[] = {"main",    "sleep",   "whatif", "recent", "analytics",
                                   "savings", "reality", "live",   "share"};
            // Index 0 ("main") is the home shot already taken, so only pages 1 to 8 get their own
            // steps.
            for (int i = 1; i < 9; ++i)
                steps.push_back({t + "-page-" + pages[i], page(i)});
            steps.push_back({t + "-goal-menu", [page](QQuickWindow* w) {
                                 page(5)(w);
                                 // The button is clicked 600 ms after the page change, leaving 900
                                 // ms of the 1500 before the shot.
                                 QTimer::singleShot(600, w, [w] {
                                     if (QQuickItem* b = findItem(w->contentItem(), "goalMenuButton"))
                                         QMetaObject::invokeMethod(b, "clicked");
                                 });
                             }});
            steps.push_back({t + "-goal-dialog", [](QQuickWindow* w) {
                                 closePopups(w);
                                 if (auto* vm = first<ui::SavingsViewModel>(w))
                                     vm->addGoal();
                             }});
            steps.push_back({t + "-amount-dialog", [](QQuickWindow* w) {
                                 closePopups(w);
                                 if (auto* vm = first<ui::SavingsViewModel>(w))
                                     vm->askContribution(0);
                             }});
            steps.push_back({t + "-share-dialog", [page](QQuickWindow* w) {
                                 closePopups(w);
                                 page(8)(w);
                                 QTimer::singleShot(600, w, [w] {
                                     if (QQuickItem* b = findItem(w->contentItem(), "shareButton"))
                                         QMetaObject::invokeMethod(b, "clicked");
                                 });
                             }});
            steps.push_back({t + "-home-again", [page](QQuickWindow* w) {
                                 closePopups(w);
                                 page(0)(w);
                             }});
            // Opens without closing popups first, over whatever the previous step left, here the
            // home page.
            steps.push_back({t + "-currency-picker", [](QQuickWindow* w) {
                                 if (QQuickItem* picker = findItem(w->contentItem(), "currencyPicker"))
                                     if (auto* popup = picker->property("popup").value<QObject*>())
                                         QMetaObject::invokeMethod(popup, "open");
                             }});
            steps.push_back({t + "-savings-dialog", [](QQuickWindow* w) {
                                 closePopups(w);
                                 if (auto* vm = first<ui::InsightsCardViewModel>(w))
                                     vm->editSavings();
                             }});
            steps.push_back({t + "-worth-it-dialog", [](QQuickWindow* w) {
                                 closePopups(w);
                                 if (auto* vm = first<ui::InsightsCardViewModel>(w))
                                     vm->worthIt();
                             }});
            steps.push_back({t + "-expense-sheet", [](QQuickWindow* w) {
                                 closePopups(w);
                                 if (auto* vm = first<ui::ExpenseEditorViewModel>(w))
                                     vm->edit(QStringLiteral("e1"));
                             }});
            // Also leaves popups open, so this picker opens over the expense sheet from the step
            // before.
            steps.push_back({t + "-renewal-picker", [](QQuickWindow* w) {
                                 if (QQuickItem* picker = findItem(w->contentItem(), "renewalPicker"))
                                     if (auto* popup = picker->property("popup").value<QObject*>())
                                         QMetaObject::invokeMethod(popup, "open");
                             }});
            steps.push_back(
                {t + "-history", [](QQuickWindow* w) {
                     closePopups(w);
                     // Pushes "/history"; the next theme's home step routes back to "/".
                     AppScope::reader().read(ui::routerProvider)->push(QStringLiteral("/history"));
                 }});
        }

        std::size_t next = 0;
        std::function<void()> run;
        run = [&] {
            if (next >= steps.size()) {
                QCoreApplication::quit();
                return;
            }
            // The next step acts, then the chain waits 1500 ms, saves the shot, moves on and calls
            // itself again until the steps run out, then quits.
            steps[next].act(window);
            // Transitions, popups' fades and the pager's slide end well within this.
            QTimer::singleShot(1500, window, [&] {
                // Renders the window's current content into an image, popups included.
                const QImage shot = window->grabWindow();
                const QString file =
                    dir + u'/' + QString::fromStdString(steps[next].name) + QStringLiteral(".png");
                // A failed save is only reported; the tour goes on to the next step.
                if (!shot.save(file))
                    std::fprintf(stderr, "could not save %s\n", qPrintable(file));
                // Raised only after saving, so the file name belongs to the step that just acted.
                ++next;
                run();
            });
        };
        // The first step starts 1500 ms after the event loop begins.
        QTimer::singleShot(1500, window, run);
        status = QGuiApplication::exec();
    }
    // The registry is reset only after the window's scope has ended.
    platform::registry() = {};
    return status;
}
