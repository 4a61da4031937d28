// At 360 wide, every text of the nine carousel pages, the expense tiles and the
// editor sheet stays inside its card, measured from the items' geometry.

#include <string>

#include <QQuickItem>
#include <QRectF>

#include "app_ui_fixture.h"
#include "ui/common/fire_number.h"

namespace tallowick::test {
namespace {

class NarrowWindowTest : public AppUiTest {
  protected:
    static QRectF sceneRect(QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // The part of a text item that is painted: its box, or wider when its
    // content runs past the box without wrapping or eliding.
    static QRectF paintedRect(QQuickItem* item) {
        QRectF box = sceneRect(item);
        const QVariant content = item->property("contentWidth");
        if (content.isValid() && content.toDouble() > item->width() && !item->clip()) {
            const double extra = content.toDouble() - item->width();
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

    // Every visible text and big figure below `root` that reaches outside `bounds`.
    static std::string outside(QQuickItem* root, const QRectF& bounds) {
        QStringList found;
        const auto visit = [&](auto& self, QQuickItem* item) -> void {
            if (!item->isVisible() || item->opacity() == 0)
                return;
            const bool text = item->inherits("QQuickText") || qobject_cast<ui::FireNumber*>(item);
            const QString shown = item->property("text").toString();
            if (text && !shown.isEmpty() && item->width() > 0) {
                const QRectF painted = paintedRect(item);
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
        return found.join(QStringLiteral("; ")).toStdString();
    }
};

TEST_F(NarrowWindowTest, TextsStayInsideTheirCardsAt360Wide) {
    for (const char* lang : {"en", "fr"}) {
        setCurrentLang(lang);
        seed("Cloud storage with a rather long name that does not fit", 15.99, "Subscriptions");
        seed("Rent", 950, "Housing");
        seed("Car insurance", 48, "Insurance");
        show(QStringLiteral("HomeScreen.qml"), 360, 760);
        state().notifier(settingsProvider).setLang(lang);
        settle();

        auto* carousel = item(QStringLiteral("burnCarousel"));
        ASSERT_TRUE(carousel);
        auto* pager = carousel->property("pager").value<QQuickItem*>();
        ASSERT_TRUE(pager);
        for (int page = 0; page < 9; ++page) {
            pager->setProperty("currentIndex", page);
            QMetaObject::invokeMethod(pager, "positionViewAtIndex", Q_ARG(int, page), Q_ARG(int, 0));
            settle();
            QQuickItem* card = nullptr;
            ASSERT_TRUE(waitFor([&] {
                card = qobject_cast<QQuickItem*>(findWhere([&](QObject* o) {
                    auto* i = qobject_cast<QQuickItem*>(o);
                    return i && o->objectName() == QStringLiteral("carouselCard") && i->isVisible() &&
                           qAbs(sceneRect(i).left() - sceneRect(pager).left()) < 1;
                }));
                return card != nullptr;
            })) << lang
                << " page " << page;
            EXPECT_EQ(outside(card, sceneRect(card)), "") << lang << " page " << page;
        }

        // The tiles: name, amount and category inside the expenses card.
        QQuickItem* expenses = item(QStringLiteral("expensesCard"));
        ASSERT_TRUE(expenses);
        EXPECT_EQ(outside(expenses, sceneRect(expenses)), "") << lang;

        // The editor sheet, opened on the long name.
        click(QStringLiteral("expenseTile"));
        ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
        auto* sheet = find(QStringLiteral("expenseSheet"))->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(outside(sheet, sceneRect(sheet)), "") << lang;
        QMetaObject::invokeMethod(find(QStringLiteral("expenseSheet")), "close");
        ASSERT_TRUE(waitGone(QStringLiteral("expenseSheet")));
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
    ASSERT_GT(scroller->property("contentHeight").toDouble(), scroller->height());
    ASSERT_TRUE(bar->isVisible());
    const QRectF barRect = sceneRect(bar);
    EXPECT_GT(barRect.width(), 0);
    // Inside the sheet, beside every row of its content.
    auto* frame = scroller->parentItem();
    EXPECT_TRUE(sceneRect(frame).contains(barRect));
    auto* content = scroller->property("contentItem").value<QQuickItem*>()->childItems().value(0);
    ASSERT_TRUE(content);
    for (QQuickItem* row : content->childItems()) {
        if (row->isVisible() && row->width() > 0) {
            EXPECT_FALSE(sceneRect(row).intersects(barRect))
                << row->objectName().toStdString() << " under the scroll bar";
        }
    }
}

} // namespace
} // namespace tallowick::test
