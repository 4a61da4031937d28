// The program as a desktop user meets it: popups in the theme in force, the
// keyboard (focus ring, Tab order, Enter, Escape), the mouse's back button and
// wheel, and windows 360 wide.

#include <cmath>

#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include "app_ui_fixture.h"
#include "main.h"
#include "share/desktop_share_sheet.h"
#include "state/settings.h"
#include "ui/common/share_panel.h"
#include "ui/common/theme.h"

namespace tallowick::test {
namespace {

using ui::Router;

// Each helper sends synthesized input straight to the shared view and then settles, so the next
// step of a test sees the view after that input has been handled.
class DesktopInputTest : public AppUiTest {
  protected:
    // The root view as the program shows it, with its state attached.
    QQuickItem* showApp(int width, int height) {
        QQuickItem* root = show(QStringLiteral("TallowickApp.qml"), width, height);
        // The state is created only after show has built the root and is handed that root; the
        // settle that follows lets the view take it in before the test reads anything.
        new TallowickAppState(reader(), theme(), root);
        settle();
        return root;
    }

    // With TALLOWICK_SHOTS naming a folder, a picture of the window goes there.
    void shot(const QString& name) {
        const QString folder = qEnvironmentVariable("TALLOWICK_SHOTS");
        // With the variable unset or empty the helper returns at once, so ordinary runs neither
        // wait nor write files.
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        // A predicate that never becomes true makes waitFor spend its whole 300 as a pause before
        // the grab.
        waitFor([] { return false; }, 300);
        // The picture lands at folder/name.png, for example shots/goal-menu-dark-1400.png.
        view().grabWindow().save(folder + u'/' + name + QStringLiteral(".png"));
    }

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Press and release go to the window rather than to an item, so they reach whichever item
        // holds active focus, as a real keystroke would.
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QCoreApplication::sendEvent(&view(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, modifiers);
        QCoreApplication::sendEvent(&view(), &release);
        settle();
    }
    void type(const QString& text) {
        for (QChar c : text) {
            // Only presses are sent, with key code 0 and the character as the event's text, and a
            // single settle follows the whole string.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&view(), &press);
        }
        settle();
    }
    // Starts at 1000 and only ever grows by 200, so each wheel event in a test carries a later
    // timestamp than the one before.
    quint64 wheelTime_ = 1000;
    void wheel(QQuickItem* over, QPoint angle) {
        // The point is the item's horizontal middle, a third of the way down, in scene
        // coordinates: a 300×90 item at scene (0,100) gets (150,130).
        const QPointF at = over->mapToScene(QPointF(over->width() / 2, over->height() / 3));
        // Only an angle delta is given and the pixel delta is empty; the tests pass 120 per notch,
        // and a negative y is expected to make contentY grow.
        QWheelEvent event(at, view().mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        // Notches a fifth of a second apart: views take a burst of equal times for one movement.
        wheelTime_ += 200;
        event.setTimestamp(wheelTime_);
        QCoreApplication::sendEvent(&view(), &event);
        settle();
    }

    QColor surface() { return theme().current().surface; }
    static QColor backgroundOf(QObject* popup) {
        auto* background = popup ? popup->property("background").value<QQuickItem*>() : nullptr;
        return background ? background->property("color").value<QColor>() : QColor();
    }
    static QObject* popupOf(QObject* control) {
        // A null control gives a null popup, which openPopup then rejects.
        return control ? control->property("popup").value<QObject*>() : nullptr;
    }
    bool openPopup(QObject* popup) {
        // A null popup fails at once instead of waiting out the timeout.
        if (!popup)
            return false;
        QMetaObject::invokeMethod(popup, "open");
        // The call returns only once the popup reports opened, not merely once open was requested.
        return waitFor([&] { return popup->property("opened").toBool(); });
    }

    // The layers that open popups lay over the page: the overlay's visible children besides the popups.
    QList<QQuickItem*> dimmers() {
        QList<QQuickItem*> found;
        // With no overlay found the list stays empty, so a check over the dimmers passes
        // trivially.
        auto* overlay =
            qobject_cast<QQuickItem*>(findWhere([](QObject* o) { return o->inherits("QQuickOverlay"); }));
        if (overlay)
            for (QQuickItem* child : overlay->childItems())
                if (child->isVisible() && !child->inherits("QQuickPopupItem") &&
                    child->property("color").isValid())
                    found.append(child);
        return found;
    }

    // The item with the keyboard focus, and whether it shows the focus ring.
    QQuickItem* focused() { return view().activeFocusItem(); }
    static QString nameOf(QQuickItem* item) {
        // Climbs from the item to the first ancestor with a name other than focusRing, so an inner
        // part of a control is reported by the control's name, and an unnamed chain gives "?".
        for (QQuickItem* i = item; i; i = i->parentItem())
            if (!i->objectName().isEmpty() && i->objectName() != QStringLiteral("focusRing"))
                return i->objectName();
        return QStringLiteral("?");
    }
};

TEST_F(DesktopInputTest, EveryPopupTakesTheSurfaceOfTheThemeInForce) {
    seed("Rent", 900);
    // A saved goal gives the savings-goals page a goal whose menu the test can open.
    runTask(state().notifier(dataProvider).saveGoal(SavingsGoal{"", "Trip", 5000, 0, 500, "USD"}));
    // A desktop share sheet is registered so that the share button opens a panel whose colours can
    // be checked.
    platform::registry().share = std::make_shared<plugins::DesktopShareSheet>(
        [](QString text) { return presentShareText(std::move(text)); });
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        state().notifier(settingsProvider).setTheme(mode);
        // The whole app is shown afresh for each theme.
        showApp(1400, 900);
        const QColor expected =
            ui::buildTheme(mode == ThemeMode::dark ? ui::Brightness::Dark : ui::Brightness::Light).surface;
        // No popup is opened until the applied theme's surface equals the one built for this mode.
        ASSERT_TRUE(waitFor([&] { return surface() == expected; }));
        const QString theme = QLatin1String(mode == ThemeMode::dark ? "dark" : "light");
        auto* pager = item(QStringLiteral("burnCarousel"))->property("pager").value<QQuickItem*>();
        ASSERT_TRUE(pager);
        const auto toPage = [&](int page) {
            // The index is set and the view is also positioned there with mode 0, so the page's
            // buttons are where click will find them.
            pager->setProperty("currentIndex", page);
            QMetaObject::invokeMethod(pager, "positionViewAtIndex", Q_ARG(int, page), Q_ARG(int, 0));
            settle();
        };
        // Closing is not what this test is about: whatever Escape leaves is closed.
        const auto closeAll = [&] {
            key(Qt::Key_Escape);
            for (QObject* popup : openPopups())
                QMetaObject::invokeMethod(popup, "close");
            // The next popup is opened only after openPopups(true) is empty, so one popup's check
            // never counts another's.
            ASSERT_TRUE(waitFor([&] { return openPopups(true).isEmpty(); }));
        };
        const auto checkOpened = [&](const char* what, int atLeast = 1) {
            // atLeast exists for the renewal list, which opens over the still-open expense sheet,
            // so two popups are expected there.
            ASSERT_TRUE(waitFor([&] { return openPopups().size() >= atLeast; })) << what;
            EXPECT_EQ(popupsOffSurface(expected), "") << what << " " << theme.toStdString();
            // What a modal popup lays over the page darkens it, in both themes.
            for (QQuickItem* dim : dimmers())
                EXPECT_LT(dim->property("color").value<QColor>().lightness(), 60)
                    << what << " " << theme.toStdString();
            shot(QStringLiteral("%1-%2-1400").arg(QLatin1String(what), theme));
        };

        openPopup(popupOf(find(QStringLiteral("currencyPicker"))));
        checkOpened("currency-list");
        closeAll();

        click(QStringLiteral("addExpenseButton"));
        ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
        openPopup(popupOf(find(QStringLiteral("renewalPicker"))));
        checkOpened("renewal-list", 2);
        closeAll();

        click(QStringLiteral("worthItButton"));
        checkOpened("worth-it");
        closeAll();
        click(QStringLiteral("setSavingsButton"));
        checkOpened("savings");
        closeAll();

        toPage(5); // savings goals
        click(QStringLiteral("goalMenuButton"));
        checkOpened("goal-menu");
        // The menu item is picked among visible QQuickMenuItem objects by its text.
        QQuickItem* contribute = qobject_cast<QQuickItem*>(findWhere([](QObject* o) {
            auto* i = qobject_cast<QQuickItem*>(o);
            return i && i->inherits("QQuickMenuItem") && i->isVisible() &&
                   i->property("text").toString() == QStringLiteral("Add Contribution");
        }));
        click(contribute);
        checkOpened("contribution");
        closeAll();
        click(QStringLiteral("addGoalButton"));
        checkOpened("add-goal");
        closeAll();

        toPage(8); // share
        click(QStringLiteral("shareButton"));
        checkOpened("share");
        closeAll();

        // A tooltip (made when the pointer first rests on its control), shown at once
        // instead of after its hover delay.
        QQuickItem* settings = item(QStringLiteral("settingsButton"));
        ASSERT_TRUE(settings);
        // This window has seen no pointer that hovers yet: the control is told to follow it.
        settings->setProperty("hoverEnabled", true);
        hoverAt(settings->mapToScene(QPointF(settings->width() / 2, settings->height() / 2)));
        QObject* tip = nullptr;
        // The tooltip object only exists after the hover, so the test polls until it can be found
        // by name.
        ASSERT_TRUE(waitFor([&] {
            tip = findWhere([](QObject* o) { return o->objectName() == QStringLiteral("hoverTip"); });
            return tip != nullptr;
        }));
        QMetaObject::invokeMethod(tip, "open");
        checkOpened("tooltip");
        QMetaObject::invokeMethod(tip, "close");
        // Each theme's pass ends with no popup open, so the next pass starts from a clean overlay.
        ASSERT_TRUE(waitFor([&] { return openPopups(true).isEmpty(); }));
    }
}

TEST_F(DesktopInputTest, TabFollowsTheReadingOrderWithTheRingShown) {
    seed("Rent", 900);
    seed("Phone", 30);
    // One column at 800: top to bottom. Two at 1400: the left column, then the right one.
    for (const int width : {800, 1400}) {
        showApp(width, 900);
        auto* page = find(QStringLiteral("homeList"))->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(page);
        QStringList order;
        // Positions are taken in the page's coordinates so a scroll between Tabs does not shift
        // them.
        QList<QPointF> places; // in the page's own coordinates: it scrolls to show a focused tile
        // Twenty Tabs at most; the walk stops when focus comes back to the first name, so order
        // holds one full cycle.
        for (int i = 0; i < 20; ++i) {
            key(Qt::Key_Tab);
            QQuickItem* item = focused();
            ASSERT_TRUE(item) << width;
            EXPECT_TRUE(ringShown(item)) << nameOf(item).toStdString() << " at " << width;
            if (!order.isEmpty() && nameOf(item) == order.first())
                break; // around once
            order.append(nameOf(item));
            places.append(item->mapToItem(page, QPointF(item->width() / 2, item->height() / 2)));
        }
        const std::string seen = order.join(u' ').toStdString() + " at " + std::to_string(width);
        for (const char* name :
             {"settingsButton", "burnCarousel", "worthItButton", "currencyPicker", "addExpenseButton"})
            EXPECT_TRUE(order.contains(QLatin1String(name))) << name << " not in " << seen;
        // Exactly two tiles are expected, one per seeded expense, each reached once per cycle.
        EXPECT_EQ(order.count(QStringLiteral("expenseTile")), 2) << seen;
        ASSERT_EQ(order.first(), QStringLiteral("settingsButton")) << seen; // the bar above the page
        const double middle = page->width() / 2;
        // The loop starts at 2, so the step from settingsButton in the bar into the page, index 0
        // to 1, is not held to the reading rule.
        for (qsizetype i = 2; i < places.size(); ++i) {
            // Below 900 wide the page has one column, so every step counts as staying in the same
            // column.
            const bool sameColumn = width < 900 || (places[i].x() < middle) == (places[i - 1].x() < middle);
            // A 12-pixel slack lets tiles on one line pass: y 300 after 310 passes, 280 after 310
            // fails.
            if (sameColumn) // further down than the one before, or on its line
                EXPECT_GE(places[i].y(), places[i - 1].y() - 12) << seen;
            else // only ever from the left column to the right one
                EXPECT_TRUE(places[i - 1].x() < middle && places[i].x() >= middle) << seen;
        }
    }
}

TEST_F(DesktopInputTest, TabWalksTheEditorInReadingOrderAndStaysInIt) {
    seed("Rent", 900);
    showApp(1000, 900);
    click(QStringLiteral("expenseTile"));
    ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
    // Positions are measured against the parent of the sheet's title, the item holding the
    // editor's controls.
    auto* content = qobject_cast<QQuickItem*>(find(QStringLiteral("sheetTitle")))->parentItem();
    QStringList order;
    QList<QPointF> places;
    bool wrapped = false;
    for (int i = 0; i < 20 && !wrapped; ++i) {
        key(Qt::Key_Tab);
        QQuickItem* item = focused();
        ASSERT_TRUE(item);
        // Every focused control must show the ring, except items whose names end in Field.
        EXPECT_TRUE(ringShown(item) || nameOf(item).endsWith(QStringLiteral("Field")))
            << nameOf(item).toStdString(); // a text field shows its focus by its caret and line
        wrapped = !order.isEmpty() && nameOf(item) == order.first();
        if (wrapped)
            break;
        order.append(nameOf(item));
        places.append(item->mapToItem(content, QPointF(item->width() / 2, item->height() / 2)));
    }
    const std::string seen = order.join(u' ').toStdString();
    QStringList expected{QStringLiteral("nameField"), QStringLiteral("amountField")};
    // The editor is expected to show nine category chips, each reached by Tab in turn.
    for (int chip = 0; chip < 9; ++chip)
        expected << QStringLiteral("categoryChip");
    expected << QStringLiteral("renewalPicker") << QStringLiteral("sheetSave")
             << QStringLiteral("sheetDelete");
    // The order must match exactly, so any focus outside the sheet, or a missing or extra stop,
    // fails here.
    EXPECT_TRUE(order == expected) << seen;
    EXPECT_TRUE(wrapped) << "Tab left the sheet: " << seen;
    // Chips run left to right along their lines; everything else downwards.
    for (qsizetype i = 1; i < places.size(); ++i) {
        // Two stops less than 12 pixels apart vertically are on one line; then x must grow,
        // otherwise y must.
        const bool sameLine = qAbs(places[i].y() - places[i - 1].y()) < 12;
        EXPECT_TRUE(sameLine ? places[i].x() > places[i - 1].x() : places[i].y() > places[i - 1].y())
            << seen << " at " << i;
    }
}

TEST_F(DesktopInputTest, EnterPressesAButtonAndSavesTheEditor) {
    showApp(1000, 800);
    QQuickItem* add = item(QStringLiteral("addFirstExpenseButton"));
    ASSERT_TRUE(add);
    // Focus is given with TabFocusReason, as if the user had tabbed there, before Return is sent.
    add->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
    // No click precedes the typing, so the name only arrives if the opened sheet has put focus in
    // its first field.
    type(QStringLiteral("Gym"));
    key(Qt::Key_Tab);
    type(QStringLiteral("45"));
    // Return while in the amount field must save and close the sheet, not only move focus.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitGone(QStringLiteral("expenseSheet")));
    ASSERT_TRUE(waitFor([&] { return data().expenses.size() == 1; }));
    EXPECT_EQ(data().expenses[0].name, "Gym");
    EXPECT_EQ(data().expenses[0].amount, 45);
}

TEST_F(DesktopInputTest, EscapeAltLeftAndTheBackButtonLeaveTheHistoryScreen) {
    showApp(1000, 800);
    const auto leaves = [&](const std::function<void()>& act, const char* how) {
        // Each way of leaving starts from a fresh push of the history screen.
        router().push(QStringLiteral("/history"));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("historyBack")) != nullptr; })) << how;
        act();
        // The stack must be exactly home alone, so a way that pushed another screen instead of
        // going back fails.
        EXPECT_TRUE(waitFor([&] { return router().locations() == QStringList{QStringLiteral("/")}; })) << how;
    };
    leaves([&] { key(Qt::Key_Escape); }, "Escape");
    leaves([&] { key(Qt::Key_Left, Qt::AltModifier); }, "Alt+Left");
    leaves([&] { key(Qt::Key_Backspace); }, "Backspace");
    leaves(
        [&] {
            const QPointF at(500, 400);
            // Press holds the back button down and release reports no button held, as a real click
            // does.
            QMouseEvent press(QEvent::MouseButtonPress, at, view().mapToGlobal(at), Qt::BackButton,
                              Qt::BackButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view(), &press);
            QMouseEvent release(QEvent::MouseButtonRelease, at, view().mapToGlobal(at), Qt::BackButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&view(), &release);
            settle();
        },
        "mouse back button");
    // On home itself, Escape does nothing.
    key(Qt::Key_Escape);
    EXPECT_EQ(router().locations(), QStringList{QStringLiteral("/")});
}

TEST_F(DesktopInputTest, VerticalWheelScrollsThePageAndHorizontalTurnsTheCarousel) {
    seed("Rent", 900);
    showApp(800, 600);
    auto* list = item(QStringLiteral("homeList"));
    auto* carousel = item(QStringLiteral("burnCarousel"));
    ASSERT_TRUE(list && carousel);
    auto* pager = carousel->property("pager").value<QQuickItem*>();
    ASSERT_TRUE(pager);
    // The vertical notch is sent over the carousel itself, so it must pass through to the list
    // rather than be taken by the pager.
    const double before = list->property("contentY").toDouble();
    wheel(carousel, QPoint(0, -120));
    // Up to a second is allowed for the list's scroll animation to move contentY.
    waitFor([&] { return list->property("contentY").toDouble() > before; }, 1000);
    EXPECT_GT(list->property("contentY").toDouble(), before);
    EXPECT_EQ(pager->property("currentIndex").toInt(), 0);

    // A horizontal notch over the same carousel must turn the pager, moving from page 0 to page 1.
    wheel(carousel, QPoint(-120, 0));
    EXPECT_EQ(pager->property("currentIndex").toInt(), 1);
}

TEST_F(DesktopInputTest, TheWheelScrollsTheRenewalListToItsLastDay) {
    showApp(800, 760);
    click(QStringLiteral("addExpenseButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
    // QPointer becomes null if the popup object is deleted, which is why every wait tests it
    // before reading a property.
    const QPointer<QObject> renewal = popupOf(find(QStringLiteral("renewalPicker")));
    click(QStringLiteral("renewalPicker"));
    ASSERT_TRUE(waitFor([&] { return renewal && renewal->property("opened").toBool(); }));
    auto* list = renewal->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(list);
    // The list must be taller than its view, otherwise atYEnd would already hold and the loop
    // would prove nothing.
    ASSERT_GT(list->property("contentHeight").toDouble(), list->height()); // days past the window's edge
    const double before = list->property("contentY").toDouble();
    // Notches a moment apart, as a hand turns the wheel.
    for (int notch = 0; notch < 40 && !list->property("atYEnd").toBool(); ++notch) {
        wheel(list, QPoint(0, -120));
        // Each notch waits for the previous movement to stop, up to a second, before the next is
        // sent.
        waitFor([&] { return !list->property("moving").toBool(); }, 1000);
    }
    EXPECT_GT(list->property("contentY").toDouble(), before);
    EXPECT_TRUE(list->property("atYEnd").toBool())
        << list->property("contentY").toDouble() << " of " << list->property("contentHeight").toDouble()
        << " in " << list->height();

    // Escape closes the list alone, and the sheet is modal again.
    key(Qt::Key_Escape);
    // Closing is judged by visible, which stays true until the exit transition has finished.
    ASSERT_TRUE(waitFor([&] { return renewal && !renewal->property("visible").toBool(); }));
    QObject* sheet = find(QStringLiteral("expenseSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->property("opened").toBool());
    EXPECT_TRUE(sheet->property("modal").toBool());

    // A press outside the open list closes the list, not the sheet.
    click(QStringLiteral("renewalPicker"));
    ASSERT_TRUE(waitFor([&] { return renewal && renewal->property("opened").toBool(); }));
    // Four pixels from the top of the window, in the middle, which lies outside the open list.
    const QPointF above(view().width() / 2, 4); // on the dimmed page above the sheet
    QMouseEvent press(QEvent::MouseButtonPress, above, view().mapToGlobal(above), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, above, view().mapToGlobal(above), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view(), &release);
    settle();
    ASSERT_TRUE(waitFor([&] { return renewal && !renewal->property("visible").toBool(); }));
    // The sheet must still exist and be open after the press closed the list.
    ASSERT_TRUE(find(QStringLiteral("expenseSheet")));
    EXPECT_TRUE(find(QStringLiteral("expenseSheet"))->property("opened").toBool());
}

} // namespace
} // namespace tallowick::test
