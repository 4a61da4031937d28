/*
 * Tests the home screen's expenses card as a lazily built list over a row model, loaded from
 * expenses written straight into the stored preferences. One test spies on the row model's signals
 * to check that a save, an add, a delete and a currency change each report the smallest change.
 * The others load 5,000 and 100,000 expenses, scroll the home list, and check that only about a
 * screenful of tile items exists, each placed at its row's position. Tiles are found by objectName
 * and matched to rows through the number at the end of their expense name.
 */
#include <cmath>
#include <cstdio>

#include <QQuickItem>

#include "app_ui_fixture.h"
#include "data/local_repository.h"
#include "model_signals.h"
#include "ui/common/row_list_model.h"
#include "ui/home/card_view_models.h"

namespace tallowick::test {
namespace {

// The home screen's expenses as a list that makes rows only for what is on
// screen, fed one row at a time.
class ExpensesListTest : public AppUiTest {
  protected:
    // n expenses stored as a previous session left them: "Expense 00000", … in order.
    void store(int n) {
        // Names are zero-padded to five digits so shownTiles can read the index back, and amounts
        // cycle from 10 to 99.
        Json list = Json::array();
        for (int i = 0; i < n; ++i) {
            Expense e;
            e.id = "id" + std::to_string(i);
            char name[32];
            std::snprintf(name, sizeof name, "Expense %05d", i);
            e.name = name;
            e.amount = 10 + i % 90;
            e.createdDate = "2026-03-01T10:00:00.000";
            Json map = e.toMap();
            // The id is written into each map alongside the fields from toMap.
            map["id"] = e.id;
            list.push_back(std::move(map));
        }
        // The expenses are written under the repository's key before the screen is shown, so the
        // first load reads them.
        prefs->put(LocalRepository::expensesKey, QString::fromStdString(list.dump()));
    }

    ui::RowListModel* tiles() {
        // The first object found that is an ExpensesCardViewModel; the result is nullptr when none
        // exists yet.
        auto* vm = qobject_cast<ui::ExpensesCardViewModel*>(
            findWhere([](QObject* o) { return qobject_cast<ui::ExpensesCardViewModel*>(o) != nullptr; }));
        return vm ? vm->tiles() : nullptr;
    }

    // The tiles that exist and show, by the number in their expense's name.
    std::vector<std::pair<int, QQuickItem*>> shownTiles() {
        std::vector<std::pair<int, QQuickItem*>> out;
        auto* list = item(QStringLiteral("expenseList"));
        if (!list)
            return out;
        // Only children of the list's content item that are named as tiles and visible count, so
        // hidden or pooled delegates are left out.
        for (QQuickItem* tile : list->property("contentItem").value<QQuickItem*>()->childItems()) {
            if (tile->objectName() != QStringLiteral("expenseTile") || !tile->isVisible())
                continue;
            const QString name = tile->property("name").toString();
            // The eight characters "Expense " are skipped, so "Expense 00042" gives "00042", which
            // reads as 42.
            out.emplace_back(name.mid(8).toInt(), tile);
        }
        return out;
    }
    int tileObjects() {
        int n = 0;
        // The predicate always returns false, so the walk visits every object and counts hidden
        // and pooled tiles too.
        findWhere([&](QObject* o) {
            if (o->objectName() == QStringLiteral("expenseTile"))
                ++n;
            return false;
        });
        return n;
    }
    QQuickItem* homeList() { return item(QStringLiteral("homeList")); }
    void scrollTo(qreal y) {
        homeList()->setProperty("contentY", y);
        // The expense list is laid out for the new position at once, before events are settled.
        QMetaObject::invokeMethod(item(QStringLiteral("expenseList")), "forceLayout");
        settle();
    }
};

TEST_F(ExpensesListTest, ASaveChangesOneRowAddingInsertsOneAndDeletingRemovesOne) {
    store(500);
    show(QStringLiteral("HomeScreen.qml"));
    ui::RowListModel* model = tiles();
    ASSERT_TRUE(model);
    ASSERT_EQ(model->count(), 500);
    using Said = std::vector<std::string>;

    {
        ModelSignals spy(model);
        // The expense is copied from the data, changed, and saved through the data notifier.
        Expense e = data().expenses[250];
        e.amount = 1234;
        runTask(state().notifier(dataProvider).saveExpense(e));
        settle();
        // The device list keeps an edited expense at its end: that one row moves there and changes.
        EXPECT_EQ(spy.said, (Said{"move 250-250 to 500", "change 499-499"}));
        EXPECT_EQ(model->data(model->index(499), model->role("amount")).toString(),
                  QStringLiteral("$1,234.00 /\u00A0month"));
        EXPECT_EQ(model->data(model->index(499), model->role("key")).toString(), QStringLiteral("id250"));
    }
    {
        ModelSignals spy(model);
        seed("Gym", 30);
        // Adding a 501st expense appends one row at index 500.
        EXPECT_EQ(spy.said, Said{"insert 500-500"});
    }
    {
        ModelSignals spy(model);
        runTask(state().notifier(dataProvider).deleteExpense(data().expenses[3].id));
        settle();
        EXPECT_EQ(spy.said, Said{"remove 3-3"});
        // Removing the fourth row takes the count from 501 back to 500.
        EXPECT_EQ(model->count(), 500);
    }
    {
        // Every row's texts follow the currency: one signal over the whole list.
        ModelSignals spy(model);
        state().notifier(settingsProvider).setCurrency("EUR");
        settle();
        EXPECT_EQ(spy.said, Said{"change 0-499"});
    }
}

TEST_F(ExpensesListTest, ScrollingToTheEndOf5000MakesNoMoreThanAScreenfulOfTilesAtATime) {
    store(5000);
    show(QStringLiteral("HomeScreen.qml"), 1200, 800);
    ASSERT_EQ(tiles()->count(), 5000);
    QQuickItem* list = homeList();
    ASSERT_TRUE(list);
    // Each tile is 56 high, with a gap of 8 below it.
    const qreal pitch = 56 + 8;
    // The rows a list height can cut into, plus one: a list 800 high would give ceil(12.5) + 1 =
    // 14.
    const int screenful = int(std::ceil(list->height() / pitch)) + 1;
    const qreal end = list->property("contentHeight").toReal() - list->height();
    // The content must reach beyond row 4,900, so the scroll covers nearly the whole list.
    ASSERT_GT(end, 4900 * pitch);
    QQuickItem* rows = item(QStringLiteral("expenseRows"));

    int steps = 0;
    // Steps of 2.5 list heights jump past every tile on screen, so each step needs tiles for new
    // rows. The last step lands exactly on the end, and the loop stops after checking it.
    for (qreal y = 0;; y = std::min(end, y + 2.5 * list->height())) {
        scrollTo(y);
        const auto shown = shownTiles();
        EXPECT_LE(int(shown.size()), screenful) << "at " << y;
        // The test allows up to two screenfuls of tile items, counting those kept off screen.
        EXPECT_LE(tileObjects(), 2 * screenful) << "at " << y;
        // Each tile sits where its row is in the card, and is on screen.
        for (const auto& [number, tile] : shown) {
            EXPECT_NEAR(tile->mapToItem(rows, QPointF(0, 0)).y(), number * pitch, 0.01) << number;
            // On screen, or within the gap that follows it.
            const qreal inList = tile->mapToItem(list, QPointF(0, 0)).y();
            EXPECT_GT(inList + pitch, 0) << number;
            EXPECT_LT(inList, list->height()) << number;
        }
        ++steps;
        if (y >= end)
            break;
    }
    // 5,000 rows of 64 are 320,000 high, so a list 800 high, stepping 2,000 at a time, takes about
    // 160 steps.
    EXPECT_GT(steps, 100);
    bool lastShown = false;
    for (const auto& [number, tile] : shownTiles())
        lastShown = lastShown || number == 4999;
    EXPECT_TRUE(lastShown);
}

TEST_F(ExpensesListTest, AHundredThousandExpensesOpenTheHomeScreenWithEveryOneListed) {
    store(100'000);
    show(QStringLiteral("HomeScreen.qml"), 1200, 800);
    // Polls until the model holds every expense, since loading this many may finish after the
    // screen first shows.
    ASSERT_TRUE(waitFor([&] { return tiles() && tiles()->count() == 100'000; }));
    EXPECT_EQ(data().expenses.size(), 100'000u);
    // The number of tile items stays small however many rows there are.
    EXPECT_LE(tileObjects(), 20);
    // Scrolls to the very end to check that the last expense can be reached and shows.
    scrollTo(homeList()->property("contentHeight").toReal() - homeList()->height());
    bool lastShown = false;
    for (const auto& [number, tile] : shownTiles())
        lastShown = lastShown || number == 99'999;
    EXPECT_TRUE(lastShown);
}

} // namespace
} // namespace tallowick::test
