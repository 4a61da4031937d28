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
#include "state/settings.h"
#include "ui/common/theme.h"

namespace tallowick::test {
namespace {

using ui::Router;

class DesktopInputTest : public AppUiTest {
  protected:
    // The root view as the program shows it, with its state attached.
    QQuickItem* showApp(int width, int height) {
        QQuickItem* root = show(QStringLiteral("TallowickApp.qml"), width, height);
        new TallowickAppState(reader(), theme(), root);
        settle();
        return root;
    }

    // With TALLOWICK_SHOTS naming a folder, a picture of the window goes there.
    void shot(const QString& name) {
        const QString folder = qEnvironmentVariable("TALLOWICK_SHOTS");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        waitFor([] { return false; }, 300);
        view().grabWindow().save(folder + u'/' + name + QStringLiteral(".png"));
    }

    static bool waitFor(const std::function<bool()>& condition, int ms) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition() && elapsed.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return condition();
    }
    using AppUiTest::waitFor;

    void key(int k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent press(QEvent::KeyPress, k, modifiers);
        QCoreApplication::sendEvent(&view(), &press);
        QKeyEvent release(QEvent::KeyRelease, k, modifiers);
        QCoreApplication::sendEvent(&view(), &release);
        settle();
    }
    void type(const QString& text) {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&view(), &press);
        }
        settle();
    }
    quint64 wheelTime_ = 1000;
    void wheel(QQuickItem* over, QPoint angle) {
        const QPointF at = over->mapToScene(QPointF(over->width() / 2, over->height() / 3));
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
        return control ? control->property("popup").value<QObject*>() : nullptr;
    }
    bool openPopup(QObject* popup) {
        if (!popup)
            return false;
        QMetaObject::invokeMethod(popup, "open");
        return waitFor([&] { return popup->property("opened").toBool(); });
    }

    // The item with the keyboard focus, and whether it shows the focus ring.
    QQuickItem* focused() { return view().activeFocusItem(); }
    static bool ringShown(QQuickItem* item) {
        for (QQuickItem* i = item; i; i = i->parentItem())
            for (QQuickItem* child : i->childItems())
                if (child->objectName() == QStringLiteral("focusRing"))
                    return child->isVisible() && child->width() > i->width();
        return false;
    }
    static QString nameOf(QQuickItem* item) {
        for (QQuickItem* i = item; i; i = i->parentItem())
            if (!i->objectName().isEmpty() && i->objectName() != QStringLiteral("focusRing"))
                return i->objectName();
        return QStringLiteral("?");
    }
};

TEST_F(DesktopInputTest, EveryPopupTakesTheSurfaceOfTheThemeInForce) {
    seed("Rent", 900);
    for (const ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        state().notifier(settingsProvider).setTheme(mode);
        showApp(1400, 900);
        const QColor expected =
            ui::buildTheme(mode == ThemeMode::dark ? ui::Brightness::Dark : ui::Brightness::Light).surface;
        ASSERT_TRUE(waitFor([&] { return surface() == expected; }));
        const char* themeName = mode == ThemeMode::dark ? "dark" : "light";

        QObject* currencies = popupOf(find(QStringLiteral("currencyPicker")));
        ASSERT_TRUE(openPopup(currencies));
        EXPECT_EQ(backgroundOf(currencies), expected) << themeName;
        // The entries' text stands out from that surface.
        shot(QStringLiteral("currency-list-%1-1400").arg(QLatin1String(themeName)));
        QMetaObject::invokeMethod(currencies, "close");

        click(QStringLiteral("addExpenseButton"));
        ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
        QObject* renewal = popupOf(find(QStringLiteral("renewalPicker")));
        ASSERT_TRUE(openPopup(renewal));
        EXPECT_EQ(backgroundOf(renewal), expected) << themeName;
        shot(QStringLiteral("renewal-list-%1-1400").arg(QLatin1String(themeName)));
        key(Qt::Key_Escape);
        key(Qt::Key_Escape);
        ASSERT_TRUE(waitGone(QStringLiteral("expenseSheet")));
    }
}

TEST_F(DesktopInputTest, TabFollowsTheReadingOrderWithTheRingShown) {
    seed("Rent", 900);
    seed("Phone", 30);
    showApp(800, 900); // one column: reading order is top to bottom
    QStringList order;
    QList<double> tops;
    for (int i = 0; i < 16; ++i) {
        key(Qt::Key_Tab);
        QQuickItem* item = focused();
        ASSERT_TRUE(item);
        EXPECT_TRUE(ringShown(item)) << nameOf(item).toStdString();
        if (!order.isEmpty() && nameOf(item) == order.first())
            break; // around once
        order.append(nameOf(item));
        // In the page's own coordinates: the page scrolls to show a focused tile.
        auto* page = find(QStringLiteral("homeList"))->property("contentItem").value<QQuickItem*>();
        tops.append(item->mapToItem(page, QPointF(0, item->height() / 2)).y());
    }
    const QString seen = order.join(u' ');
    for (const char* name :
         {"settingsButton", "burnCarousel", "worthItButton", "currencyPicker", "addExpenseButton"})
        EXPECT_TRUE(order.contains(QLatin1String(name))) << name << " not in " << seen.toStdString();
    EXPECT_EQ(order.count(QStringLiteral("expenseTile")), 2) << seen.toStdString();
    // One column: each control further down the page than the one before, or on its line.
    for (qsizetype i = 1; i < tops.size(); ++i)
        EXPECT_GE(tops[i], tops[i - 1] - 12) << seen.toStdString();
}

TEST_F(DesktopInputTest, EnterPressesAButtonAndSavesTheEditor) {
    showApp(1000, 800);
    QQuickItem* add = item(QStringLiteral("addFirstExpenseButton"));
    ASSERT_TRUE(add);
    add->forceActiveFocus(Qt::TabFocusReason);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
    type(QStringLiteral("Gym"));
    key(Qt::Key_Tab);
    type(QStringLiteral("45"));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitGone(QStringLiteral("expenseSheet")));
    ASSERT_TRUE(waitFor([&] { return data().expenses.size() == 1; }));
    EXPECT_EQ(data().expenses[0].name, "Gym");
    EXPECT_EQ(data().expenses[0].amount, 45);
}

TEST_F(DesktopInputTest, EscapeAltLeftAndTheBackButtonLeaveTheHistoryScreen) {
    showApp(1000, 800);
    const auto leaves = [&](const std::function<void()>& act, const char* how) {
        router().push(QStringLiteral("/history"));
        ASSERT_TRUE(waitFor([&] { return find(QStringLiteral("historyBack")) != nullptr; })) << how;
        act();
        EXPECT_TRUE(waitFor([&] { return router().locations() == QStringList{QStringLiteral("/")}; })) << how;
    };
    leaves([&] { key(Qt::Key_Escape); }, "Escape");
    leaves([&] { key(Qt::Key_Left, Qt::AltModifier); }, "Alt+Left");
    leaves([&] { key(Qt::Key_Backspace); }, "Backspace");
    leaves(
        [&] {
            const QPointF at(500, 400);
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
    const double before = list->property("contentY").toDouble();
    wheel(carousel, QPoint(0, -120));
    waitFor([&] { return list->property("contentY").toDouble() > before; }, 1000);
    EXPECT_GT(list->property("contentY").toDouble(), before);
    EXPECT_EQ(pager->property("currentIndex").toInt(), 0);

    wheel(carousel, QPoint(-120, 0));
    EXPECT_EQ(pager->property("currentIndex").toInt(), 1);
}

TEST_F(DesktopInputTest, TheWheelScrollsTheRenewalListToItsLastDay) {
    showApp(800, 760);
    click(QStringLiteral("addExpenseButton"));
    ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
    const QPointer<QObject> renewal = popupOf(find(QStringLiteral("renewalPicker")));
    click(QStringLiteral("renewalPicker"));
    ASSERT_TRUE(waitFor([&] { return renewal && renewal->property("opened").toBool(); }));
    auto* list = renewal->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(list);
    ASSERT_GT(list->property("contentHeight").toDouble(), list->height()); // days past the window's edge
    const double before = list->property("contentY").toDouble();
    // Notches a moment apart, as a hand turns the wheel.
    for (int notch = 0; notch < 40 && !list->property("atYEnd").toBool(); ++notch) {
        wheel(list, QPoint(0, -120));
        waitFor([&] { return !list->property("moving").toBool(); }, 1000);
    }
    EXPECT_GT(list->property("contentY").toDouble(), before);
    EXPECT_TRUE(list->property("atYEnd").toBool())
        << list->property("contentY").toDouble() << " of " << list->property("contentHeight").toDouble()
        << " in " << list->height();

    // Escape closes the list alone, and the sheet is modal again.
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return renewal && !renewal->property("visible").toBool(); }));
    QObject* sheet = find(QStringLiteral("expenseSheet"));
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->property("opened").toBool());
    EXPECT_TRUE(sheet->property("modal").toBool());

    // A press outside the open list closes the list, not the sheet.
    click(QStringLiteral("renewalPicker"));
    ASSERT_TRUE(waitFor([&] { return renewal && renewal->property("opened").toBool(); }));
    const QPointF above(view().width() / 2, 4); // on the dimmed page above the sheet
    QMouseEvent press(QEvent::MouseButtonPress, above, view().mapToGlobal(above), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, above, view().mapToGlobal(above), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&view(), &release);
    settle();
    ASSERT_TRUE(waitFor([&] { return renewal && !renewal->property("visible").toBool(); }));
    ASSERT_TRUE(find(QStringLiteral("expenseSheet")));
    EXPECT_TRUE(find(QStringLiteral("expenseSheet"))->property("opened").toBool());
}

} // namespace
} // namespace tallowick::test
