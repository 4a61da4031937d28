// At 360 wide, every text of the nine carousel pages, the expense tiles and the
// editor sheet stays inside its card, measured from the items' geometry.

#include <algorithm>
#include <optional>
#include <string>

#include <QFont>
#include <QJSValue>
#include <QQuickItem>
#include <QRectF>

#include "app_ui_fixture.h"
#include "ui/common/fire_number.h"

namespace tallowick::test {
namespace {

class NarrowWindowTest : public AppUiTest {
  protected:
    // The item's own box in scene coordinates, so that items under different parents can be
    // compared.
    static QRectF sceneRect(QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // The part of a text item that is painted: its box, or wider when its
    // content runs past the box without wrapping or eliding.
    static QRectF paintedRect(QQuickItem* item) {
        // Items without a contentWidth property, or that clip, keep their box.
        QRectF box = sceneRect(item);
        const QVariant content = item->property("contentWidth");
        if (content.isValid() && content.toDouble() > item->width() && !item->clip()) {
            const double extra = content.toDouble() - item->width();
            // The overflow goes where the alignment pushes it. With a width of 100 and content of
            // 140, centred text spreads 20 past each side, right-aligned text 40 past the left,
            // and any other 40 past the right.
            const int align = item->property("horizontalAlignment").toInt();
            if (align == Qt::AlignHCenter)
                box.adjust(-extra / 2, 0, extra / 2, 0);
            else if (align == Qt::AlignRight)
                box.adjust(-extra, 0, 0, 0);
            else
                box.adjust(0, 0, extra, 0);
        }
        return box;
    }

    // The card of the carousel's page, once the pager shows it; null when it never does.
    QQuickItem* carouselPage(int page) {
        auto* carousel = item(QStringLiteral("burnCarousel"));
        auto* pager = carousel ? carousel->property("pager").value<QQuickItem*>() : nullptr;
        // Null without waiting when the carousel or its pager property is missing.
        if (!pager)
            return nullptr;
        // Both the index and the view position are set; mode 0 puts the page at the start of the
        // view.
        pager->setProperty("currentIndex", page);
        QMetaObject::invokeMethod(pager, "positionViewAtIndex", Q_ARG(int, page), Q_ARG(int, 0));
        settle();
        QQuickItem* card = nullptr;
        // Waits for a visible carousel card whose left edge is within 1 pixel of the pager's,
        // which is the page scrolled into place. The result of waitFor is not checked, so a card
        // that never appears comes back as null.
        waitFor([&] {
            card = qobject_cast<QQuickItem*>(findWhere([&](QObject* o) {
                auto* i = qobject_cast<QQuickItem*>(o);
                return i && o->objectName() == QStringLiteral("carouselCard") && i->isVisible() &&
                       qAbs(sceneRect(i).left() - sceneRect(pager).left()) < 1;
            }));
            return card != nullptr;
        });
        return card;
    }

    // Every visible text and big figure below `root` that reaches outside `bounds`.
    static std::string outside(QQuickItem* root, const QRectF& bounds) {
        QStringList found;
        const auto visit = [&](auto& self, QQuickItem* item) -> void {
            // A hidden or fully transparent item is skipped together with all its children.
            if (!item->isVisible() || item->opacity() == 0)
                return;
            // QML Text items and FireNumber figures are measured; empty or zero-wide ones are
            // passed over.
            const bool text = item->inherits("QQuickText") || qobject_cast<ui::FireNumber*>(item);
            const QString shown = item->property("text").toString();
            if (text && !shown.isEmpty() && item->width() > 0) {
                const QRectF painted = paintedRect(item);
                // Only the horizontal extent is checked, with half a pixel of slack for rounding.
                if (painted.left() < bounds.left() - 0.5 || painted.right() > bounds.right() + 0.5)
                    found << QStringLiteral("\"%1\" at %2..%3 outside %4..%5")
                                 .arg(shown.left(40))
                                 .arg(painted.left())
                                 .arg(painted.right())
                                 .arg(bounds.left())
                                 .arg(bounds.right());
            }
            for (QQuickItem* child : item->childItems())
                self(self, child);
        };
        visit(visit, root);
        // An empty string means that nothing overflowed; otherwise EXPECT_EQ prints every offender
        // with its extent.
        return found.join(QStringLiteral("; ")).toStdString();
    }

    // Every visible text below `root` that is elided or cut to fewer lines than it needs.
    static std::string cut(QQuickItem* root) {
        QStringList found;
        const auto visit = [&](auto& self, QQuickItem* item) -> void {
            if (!item->isVisible() || item->opacity() == 0)
                return;
            // A Text item reports truncated when it is elided or held to fewer lines than its
            // content needs.
            if (item->inherits("QQuickText") && item->property("truncated").toBool())
                found << QStringLiteral("\"%1\"").arg(item->property("text").toString().left(60));
            for (QQuickItem* child : item->childItems())
                self(self, child);
        };
        visit(visit, root);
        return found.join(QStringLiteral("; ")).toStdString();
    }

    // Each expense tile whose name runs into its amount.
    std::string crowded(QQuickItem* root) {
        QStringList found;
        const auto visit = [&](auto& self, QQuickItem* item) -> void {
            // Only visible tiles are checked, but the walk goes on into every child either way.
            if (item->objectName() == QStringLiteral("expenseTile") && item->isVisible()) {
                auto* name =
                    qobject_cast<QQuickItem*>(item->findChild<QObject*>(QStringLiteral("expenseName")));
                auto* amount =
                    qobject_cast<QQuickItem*>(item->findChild<QObject*>(QStringLiteral("expenseAmount")));
                if (name && amount) {
                    const double nameRight = sceneRect(name).right();
                    const QRectF box = sceneRect(amount);
                    // The amount's left edge is its right edge minus the wider of its box and its
                    // content, so an amount wider than its box is measured from where it paints.
                    const double amountLeft =
                        box.right() - std::max(box.width(), amount->property("contentWidth").toDouble());
                    if (nameRight > amountLeft + 0.5)
                        found << QStringLiteral("name to %1, amount from %2").arg(nameRight).arg(amountLeft);
                }
            }
            for (QQuickItem* child : item->childItems())
                self(self, child);
        };
        visit(visit, root);
        return found.join(QStringLiteral("; ")).toStdString();
    }

    // An expense saved through the state, with a renewal day when given.
    void seedRenewing(std::string name, double amount, std::string category, std::optional<int> day) {
        // The expense is built by hand to carry a renewal day and a fixed creation time; it is
        // saved through the data state, and settle() then lets the page take it in.
        Expense e;
        e.name = std::move(name);
        e.amount = amount;
        e.category = std::move(category);
        e.createdDate = "2026-03-01T10:00:00.000";
        e.renewalDay = day;
        runTask(state().notifier(dataProvider).saveExpense(e));
        settle();
    }
};

TEST_F(NarrowWindowTest, TextsStayInsideTheirCardsAt360Wide) {
    for (const char* lang : {"en", "fr"}) {
        // The language is set before seeding and, through the settings, again after the page is
        // shown. The cloud-storage name is the one long enough to test overflow.
        setCurrentLang(lang);
        seed("Cloud storage with a rather long name that does not fit", 15.99, "Subscriptions");
        seed("Rent", 950, "Housing");
        seed("Car insurance", 48, "Insurance");
        show(QStringLiteral("HomeScreen.qml"), 360, 760);
        state().notifier(settingsProvider).setLang(lang);
        settle();

        // Nine carousel pages, each scrolled into place before its texts are measured against its
        // card.
        for (int page = 0; page < 9; ++page) {
            QQuickItem* card = carouselPage(page);
            ASSERT_TRUE(card) << lang << " page " << page;
            EXPECT_EQ(outside(card, sceneRect(card)), "") << lang << " page " << page;
        }

        // The tiles: name, amount and category inside the expenses card.
        QQuickItem* expenses = item(QStringLiteral("expensesCard"));
        ASSERT_TRUE(expenses);
        EXPECT_EQ(outside(expenses, sceneRect(expenses)), "") << lang;

        // The editor sheet, opened on the long name.
        click(QStringLiteral("expenseTile"));
        ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
        // The sheet is measured by its content item rather than the popup itself.
        auto* sheet = find(QStringLiteral("expenseSheet"))->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(outside(sheet, sceneRect(sheet)), "") << lang;
        // Closed through its close method, so the next language starts with no sheet open.
        QMetaObject::invokeMethod(find(QStringLiteral("expenseSheet")), "close");
        ASSERT_TRUE(waitGone(QStringLiteral("expenseSheet")));
    }
}

// The longest texts and the largest amount at the narrowest width: a trend of a
// many-digit percentage, savings, renewal days, in both languages.
TEST_F(NarrowWindowTest, EveryHomeTextReadsWholeInsideItsCardAt360Wide) {
    // Last month at 100 a day: this month's burn makes the trend row as long as it gets.
    prefs->put(QStringLiteral("db_history"),
               QStringLiteral(R"([{"date":"2026-02-15","daily_amount":100.0,"monthly_total":3000.0,)"
                              R"("currency":"USD","id":"2026-02-15"}])"));
    // The savings balance is stored directly as a number under its preference key.
    prefs->put(QStringLiteral("savings_balance"), 123456.0);
    // Against last month's 100 a day, a burn built on thirteen nines makes the trend percentage as
    // long as it gets. Renewal days 28 and 5, plus one expense with none, cover both forms of
    // tile.
    seedRenewing("Rent", 9999999999999.0, "Rent", 28);
    seedRenewing("Phone", 104.64, "Subscriptions", 5);
    seedRenewing("Car", 48, "Transportation", std::nullopt);
    // French first, then English; the seeded expenses stay for both rounds.
    for (const char* lang : {"fr", "en"}) {
        state().notifier(settingsProvider).setLang(lang);
        show(QStringLiteral("HomeScreen.qml"), 360, 1500);
        // Page 0 is brought into place before the cards are measured, and a null card ends the
        // round.
        ASSERT_TRUE(carouselPage(0));
        for (const QString& name : {QStringLiteral("burnCarousel"), QStringLiteral("insightsCard"),
                                    QStringLiteral("expensesCard")}) {
            QQuickItem* card = item(name);
            ASSERT_TRUE(card) << name.toStdString();
            // The carousel is measured through the item named carouselCard rather than through the
            // carousel itself.
            if (name == QStringLiteral("burnCarousel"))
                card = item(QStringLiteral("carouselCard"));
            EXPECT_EQ(outside(card, sceneRect(card)), "") << lang << " " << name.toStdString();
            // Here texts must also read whole: none may be elided or cut to fewer lines.
            EXPECT_EQ(cut(card), "") << lang << " " << name.toStdString();
        }
        EXPECT_EQ(crowded(item(QStringLiteral("expensesCard"))), "") << lang;
        // Those of the test's texts that are long: the renewal day, the trend, the sync line.
        const QStringList shown = shownTexts(item(QStringLiteral("homeBlock")));
        // The renewal-day text in the current language must be on screen, so the checks above
        // really covered it.
        EXPECT_TRUE(
            shown.contains(std::string(lang) == "fr" ? QStringLiteral("Le 28") : QStringLiteral("Day 28")));
        // A text with a percent sign shows that the trend row is on screen.
        EXPECT_TRUE(shown.filter(QStringLiteral("%")).size() > 0);
        shot(QStringLiteral("home_360_") + QLatin1String(lang));
        // Page 0 was measured above; the other eight are scrolled to one by one.
        for (int page = 1; page < 9; ++page) {
            QQuickItem* card = carouselPage(page);
            ASSERT_TRUE(card) << lang << " page " << page;
            EXPECT_EQ(outside(card, sceneRect(card)), "") << lang << " page " << page;
            EXPECT_EQ(cut(card), "") << lang << " page " << page;
        }
    }
}

// The tiles' amounts are drawn at their own size wherever that fits, and smaller only
// where it does not (fitted, not cut); the total as well.
TEST_F(NarrowWindowTest, FiguresKeepTheirSizeWhereTheyFitAndShrinkOnlyWhereNot) {
    // The size a text is drawn at after fitting, and the one it asks for.
    const auto sizes = [](QQuickItem* text) {
        // fontInfo.pixelSize is the size after the Text item's fitting, and font.pixelSize is the
        // size it asks for; the two differ only when the text was shrunk.
        const int drawn =
            text->property("fontInfo").value<QJSValue>().property(QStringLiteral("pixelSize")).toInt();
        return std::pair{drawn, text->property("font").value<QFont>().pixelSize()};
    };
    seed("Rent", 950, "Housing");
    seed("Phone", 29, "Subscriptions");
    struct Case {
        const char* name;
        int width;
        double hugeAmount; // 0: none
    };
    // The cases run in order and seeding accumulates: the huge Car expense is added only in the
    // last case, so the first two see just Rent and Phone.
    for (const Case& c :
         {Case{"wide", 1200, 0}, Case{"narrow", 360, 0}, Case{"narrow, huge", 360, 9999999999999.0}}) {
        if (c.hugeAmount > 0)
            seed("Car", c.hugeAmount, "Transportation");
        show(QStringLiteral("HomeScreen.qml"), c.width, 1500);
        QQuickItem* total = item(QStringLiteral("total"));
        ASSERT_TRUE(total) << c.name;
        const auto [totalDrawn, totalAsked] = sizes(total);
        // The total must be drawn smaller than asked only in the huge case; at 1200, and at 360
        // with ordinary amounts, it keeps its size.
        if (c.hugeAmount > 0)
            EXPECT_LT(totalDrawn, totalAsked) << c.name;
        else
            EXPECT_EQ(totalDrawn, totalAsked) << c.name;
        int shrunk = 0;
        int amounts = 0;
        const auto visit = [&](auto& self, QQuickItem* at) -> void {
            if (!at->isVisible())
                return;
            if (at->objectName() == QStringLiteral("expenseAmount")) {
                const auto [drawn, asked] = sizes(at);
                // An amount text longer than 20 characters is taken to be the huge one, and
                // exactly those must shrink.
                const bool huge = at->property("text").toString().size() > 20;
                EXPECT_EQ(drawn < asked, huge)
                    << c.name << " " << at->property("text").toString().toStdString();
                shrunk += drawn < asked;
                ++amounts;
            }
            for (QQuickItem* child : at->childItems())
                self(self, child);
        };
        visit(visit, item(QStringLiteral("expensesCard")));
        // Three tiles with the huge amount and two without; exactly one amount shrank in the huge
        // case and none in the others.
        EXPECT_EQ(amounts, c.hugeAmount > 0 ? 3 : 2) << c.name;
        EXPECT_EQ(shrunk, c.hugeAmount > 0 ? 1 : 0) << c.name;
    }
}

// A name of 10,000 characters and the largest amount: the texts stay inside their cards.
TEST_F(NarrowWindowTest, AnAbsurdNameAndTheLargestAmountStayInsideTheirCards) {
    // Ten thousand W characters with the largest amount and a renewal day of 31.
    seedRenewing(std::string(10000, 'W'), 9999999999999.0, "Subscriptions", 31);
    // A savings goal with an equally long name and the largest amounts.
    runTask(
        state()
            .notifier(dataProvider)
            .saveGoal(SavingsGoal{"", std::string(10000, 'G'), 9999999999999.0, 9999999999999.0, 1, "USD"}));
    settle();
    for (const char* lang : {"fr", "en"}) {
        state().notifier(settingsProvider).setLang(lang);
        show(QStringLiteral("HomeScreen.qml"), 360, 1600);
        ASSERT_TRUE(carouselPage(0));
        for (const QString& name : {QStringLiteral("insightsCard"), QStringLiteral("expensesCard")}) {
            QQuickItem* card = item(name);
            ASSERT_TRUE(card) << name.toStdString();
            // Only overflow is checked, not cutting, since a name this long cannot read whole.
            EXPECT_EQ(outside(card, sceneRect(card)), "") << lang << " " << name.toStdString();
        }
        EXPECT_EQ(crowded(item(QStringLiteral("expensesCard"))), "") << lang;
        shot(QStringLiteral("home_360_absurd_") + QLatin1String(lang));
        // All nine pages, page 0 included: carouselPage(0) above only scrolled to it.
        for (int page = 0; page < 9; ++page) {
            QQuickItem* card = carouselPage(page);
            ASSERT_TRUE(card) << lang << " page " << page;
            EXPECT_EQ(outside(card, sceneRect(card)), "") << lang << " page " << page;
        }
    }
}

TEST_F(NarrowWindowTest, TheEditorsScrollBarCoversNoFieldAt360Wide) {
    show(QStringLiteral("HomeScreen.qml"), 360, 520); // short: the sheet scrolls
    click(QStringLiteral("addExpenseButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
    QObject* sheet = find(QStringLiteral("expenseSheet"));
    auto* scroller = sheet->property("contentItem").value<QQuickItem*>();
    auto* bar = qobject_cast<QQuickItem*>(find(QStringLiteral("sheetScrollBar")));
    ASSERT_TRUE(scroller && bar);
    // The content must be taller than the view, or the scroll bar would prove nothing.
    ASSERT_GT(scroller->property("contentHeight").toDouble(), scroller->height());
    ASSERT_TRUE(bar->isVisible());
    const QRectF barRect = sceneRect(bar);
    EXPECT_GT(barRect.width(), 0);
    // Inside the sheet, beside every row of its content.
    auto* frame = scroller->parentItem();
    EXPECT_TRUE(sceneRect(frame).contains(barRect));
    // The first child of the flickable's content item holds the rows; value(0) gives null when
    // there is none.
    auto* content = scroller->property("contentItem").value<QQuickItem*>()->childItems().value(0);
    ASSERT_TRUE(content);
    for (QQuickItem* row : content->childItems()) {
        // Hidden and zero-width rows take no room and are skipped.
        if (row->isVisible() && row->width() > 0) {
            EXPECT_FALSE(sceneRect(row).intersects(barRect))
                << row->objectName().toStdString() << " under the scroll bar";
        }
    }
}

} // namespace
} // namespace tallowick::test
