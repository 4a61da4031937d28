/*
 * Drives the carousel's pages through a real offscreen QML view built by CarouselTest. Each test
 * first stores expenses in the fixture's memory store. It then either shows a QML file and sends
 * mouse, wheel and key events, or builds a view model directly after state() has started the
 * container. After each input, settle runs queued loads and layout before the checks. Page view
 * models, the ad service's break count, the share panel and the clipboard are read back to see
 * what the input changed, and the fixture's settable clock drives the live page.
 */
#include <chrono>
#include <memory>

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "carousel_fixture.h"
#include "main.h"
#include "share/desktop_share_sheet.h"
#include "state/providers.h"
#include "ui/carousel/burn_carousel_view_model.h"
#include "ui/carousel/page_view_models.h"
#include "ui/carousel/timed_page_view_models.h"
#include "ui/common/share_panel.h"

namespace tallowick::test {
namespace {

using namespace std::chrono_literals;

// Adds no members; it only names the fixture for these tests.
class CarouselViews : public CarouselTest {};

// Clicks the item's centre and then runs queued events, so bindings and view models are up to date
// before the caller checks them.
void click(QQuickWindow& window, QQuickItem* item) {
    sendClick(window, item);
    settle();
}

TEST_F(CarouselViews, PagingThroughAllNinePagesBreaksOnTheFourthAndEighthChange) {
    storeExpenses({expense("rent", 300)});
    QQuickItem* root = show(QStringLiteral("BurnCarousel.qml"));
    // The pager is read as a property of the root item, and the test stops if the QML file does
    // not expose it.
    auto* pager = root->property("pager").value<QQuickItem*>();
    ASSERT_TRUE(pager);
    pager->setProperty("highlightMoveDuration", 0); // the test does not wait for the slide
    EXPECT_FALSE(root->hasActiveFocus());
    // A press on the page gives the carousel the keyboard.
    sendClick(view(), pager->mapToScene(QPointF(pager->width() / 2, 30)));
    settle();
    EXPECT_TRUE(root->hasActiveFocus());
    // The first carousel view model found in the window; page and change count are read from it.
    auto* carousel = all<ui::BurnCarouselViewModel>().value(0);
    ASSERT_TRUE(carousel);
    EXPECT_EQ(carousel->page(), 0);
    // Only the first page's view model exists at the start.
    EXPECT_EQ(all<ui::MainViewModel>().size(), 1);

    // Breaks are counted from this starting value, so any recorded earlier are ignored.
    const int before = state().read(servicesProvider)->ads.breaks();
    // Expected breaks after changes 1 to 8: one after the fourth change and one more after the
    // eighth.
    const int breaksAfter[] = {0, 0, 0, 1, 1, 1, 1, 2};
    for (int change = 1; change <= 8; ++change) {
        sendKey(view(), Qt::Key_Right);
        pager->ensurePolished(); // lays out the pages in view, as the next frame would
        settle();
        EXPECT_EQ(carousel->page(), change);
        EXPECT_EQ(carousel->changes(), change);
        EXPECT_EQ(state().read(servicesProvider)->ads.breaks() - before, breaksAfter[change - 1])
            << "change " << change;
        // The page in view is the only one built: its view model and the carousel's own.
        EXPECT_EQ(all<ui::ViewModel>().size(), 2) << "change " << change;
    }
    // Past the last page nothing moves or counts.
    sendKey(view(), Qt::Key_Right);
    settle();
    // Page 8 is the last of nine, so the ninth press leaves the count at 8.
    EXPECT_EQ(carousel->changes(), 8);

    // Coming back builds the live page afresh.
    sendKey(view(), Qt::Key_Left);
    pager->ensurePolished();
    settle();
    EXPECT_EQ(carousel->page(), 7);
    // Page 7 holds a live view model again after the step back.
    EXPECT_EQ(all<ui::LiveViewModel>().size(), 1);
}

TEST_F(CarouselViews, MouseDragWheelAndDotsTurnThePages) {
    storeExpenses({expense("rent", 300)});
    QQuickItem* root = show(QStringLiteral("BurnCarousel.qml"), 400, 560);
    auto* pager = root->property("pager").value<QQuickItem*>();
    auto* carousel = all<ui::BurnCarouselViewModel>().value(0);
    ASSERT_TRUE(pager && carousel);
    pager->setProperty("highlightMoveDuration", 0);

    // A drag of more than half a page to the left goes to the next page.
    const qreal y = 200;
    // Starts 40 px in from the right edge. Twelve moves of 25 px drag 300 px to the left, more
    // than half of the 400 px page.
    QPointF at(pager->width() - 40, y);
    auto mouse = [&](QEvent::Type type, QPointF p) { sendMouse(view(), type, p); };
    mouse(QEvent::MouseButtonPress, at);
    for (int i = 0; i < 12; ++i) {
        at.rx() -= 25;
        mouse(QEvent::MouseMove, at);
    }
    mouse(QEvent::MouseButtonRelease, at);
    // The page may already be 1, or may change only after the release's motion ends, so the test
    // waits for pageChanged only when needed.
    ASSERT_TRUE(carousel->page() == 1 || waitForSignal(carousel, &ui::BurnCarouselViewModel::pageChanged));
    EXPECT_EQ(carousel->page(), 1);

    // One notch of the horizontal wheel turns one page.
    const QPointF centre(pager->width() / 2, y);
    // A delta of -120 along x is one standard horizontal wheel notch.
    QWheelEvent wheel(centre, view().mapToGlobal(centre), QPoint(), QPoint(-120, 0), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&view(), &wheel);
    settle();
    EXPECT_EQ(carousel->page(), 2);

    // A tap on the last dot slides there and reports the move.
    QQuickItem* lastDot = findWhere([](QQuickItem* i) {
        return i->inherits("tallowick::ui::CarouselDot") && i->property("index").toInt() == 8;
    });
    ASSERT_TRUE(lastDot);
    sendClick(view(), lastDot);
    QObject* slide = nullptr;
    // Finds the running animation on contentX, which is the slide started by the tap.
    forEachObject(root, [&](QObject* o) {
        if (o->inherits("QQuickNumberAnimation") && o->property("running").toBool() &&
            o->property("property").toString() == QStringLiteral("contentX"))
            slide = o;
    });
    ASSERT_TRUE(slide);
    EXPECT_EQ(carousel->page(), 2); // reported when the slide ends
    // Finishing the animation at once makes the page report happen without waiting for the slide.
    QMetaObject::invokeMethod(slide, "complete");
    settle();
    EXPECT_EQ(carousel->page(), 8);
    // Each page step is the pager width plus one, so page 8 sits at 8 × (width + 1).
    EXPECT_DOUBLE_EQ(pager->property("contentX").toDouble(), 8 * (pager->width() + 1));
    // The drag, the wheel and the dot make three changes.
    EXPECT_EQ(carousel->changes(), 3);
}

TEST_F(CarouselViews, WhatIfSummaryAppearsAndDisappearsWithTheTicks) {
    storeExpenses({expense("rent", 200), expense("phone", 100)});
    show(QStringLiteral("WhatIfView.qml"));
    auto* summary = find("whatIfSummary");
    auto* list = find("whatIfList");
    ASSERT_TRUE(summary && list);
    EXPECT_FALSE(summary->isVisible());

    auto* vm = all<ui::WhatIfViewModel>().value(0);
    ASSERT_TRUE(vm);
    QList<QQuickItem*> rows;
    // The rows are the list's delegates, sorted by y so that rows[0] is the first on screen.
    forEachObject(list, [&](QObject* o) {
        if (o->inherits("QQuickItemDelegate"))
            rows.push_back(qobject_cast<QQuickItem*>(o));
    });
    std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
    ASSERT_EQ(rows.size(), 2);

    // Ticking rent, 200 of the 300 monthly, leaves 100 / 30 = 3.33 a day.
    click(view(), rows[0]);
    EXPECT_TRUE(summary->isVisible());
    EXPECT_EQ(vm->figures().newBurn.toStdString(), "New burn : $3.33 per day");
    click(view(), rows[1]);
    EXPECT_EQ(vm->figures().lessBurn.left(7).toStdString(), "100.0% ");
    // Unticking rent leaves phone ticked, so the summary stays visible.
    click(view(), rows[0]);
    EXPECT_TRUE(summary->isVisible());
    click(view(), rows[1]);
    // With no ticks left the summary hides.
    EXPECT_FALSE(summary->isVisible());
    EXPECT_TRUE(vm->ticked().isEmpty());
}

TEST_F(CarouselViews, ViewsFollowTheCurrencyAndTheLanguage) {
    storeExpenses({expense("rent", 300)});
    // Starts the container, with its first data load done, before the view model is made.
    state();
    ui::MainViewModel vm;
    int changed = 0;
    QObject::connect(&vm, &ui::MainViewModel::changed, [&] { ++changed; });
    EXPECT_EQ(vm.figures().perDay.toStdString(), "$10.00");

    // The currency setting alone changes only the symbol. Switching the language to French then
    // turns the decimal mark into a comma and translates the labels.
    state().notifier(settingsProvider).setCurrency("EUR");
    EXPECT_EQ(vm.figures().perDay.toStdString(), "€10.00");
    state().notifier(settingsProvider).setLang("fr");
    EXPECT_EQ(vm.figures().perDay.toStdString(), "€10,00");
    EXPECT_EQ(vm.figures().youBurn.toStdString(), "Vous brûlez");
    // At least one change signal for each of the two setting changes.
    EXPECT_GE(changed, 2);
}

TEST_F(CarouselViews, RealityCyclesThroughTheSixItemsWithOneQuote) {
    storeExpenses({expense("all", 3000)});
    state();
    auto vm = std::make_unique<ui::RealityViewModel>();
    // Default interval of 4000 ms between items.
    EXPECT_EQ(vm->cycleInterval(), 4000);
    const QString quote = vm->figures().quote;
    EXPECT_TRUE(vm->quoteKey().startsWith(QStringLiteral("quote")));
    // The number after "quote" must be between 1 and 8.
    const int n = vm->quoteKey().mid(5).toInt();
    EXPECT_TRUE(n >= 1 && n <= 8) << n;

    // Set to 1 ms so that each cycle step comes at once.
    vm->setCycleInterval(1);
    // Counts start from item 1, because item 0 (20 coffees) was in view at the start; the sixth
    // step wraps back to it.
    const char* counts[] = {"8", "28", "6", "12", "10", "20"};
    for (int step = 1; step <= 6; ++step) {
        ASSERT_TRUE(waitForSignal(vm.get(), &ui::RealityViewModel::changed));
        EXPECT_EQ(vm->item(), step % 6);
        EXPECT_EQ(vm->figures().count.toStdString(), counts[step - 1]);
        EXPECT_EQ(vm->figures().quote, quote);
    }
}

TEST_F(CarouselViews, LiveFigureFollowsTheClockAndTheData) {
    storeExpenses({expense("all", 3000)});
    state();
    ui::LiveViewModel vm;
    // Default tick interval of 100 ms.
    EXPECT_EQ(vm.tickInterval(), 100);
    EXPECT_EQ(vm.figures().amount.toStdString(), "$0.0000");
    EXPECT_EQ(vm.figures().elapsed.toStdString(), "in the last 0m 00s");

    // A tick that changes no text asks for no new frame.
    int changes = 0;
    QObject::connect(&vm, &ui::LiveViewModel::changed, [&] { ++changes; });
    // The clock has not moved, so a tick leaves every text the same and emits nothing.
    vm.tick();
    EXPECT_EQ(changes, 0);

    vm.setTickInterval(1);
    // Moves the fixture's clock on by 75 s; the next tick shows 1m 15s, and 100 a day gives
    // 0.0868.
    clock.advance(75s);
    ASSERT_TRUE(waitForSignal(&vm, &ui::LiveViewModel::changed));
    EXPECT_EQ(vm.figures().elapsed.toStdString(), "in the last 1m 15s");
    EXPECT_EQ(vm.figures().amount.toStdString(), "$0.0868");

    // Adding 60 min - 75 s + 1 min to the earlier 75 s makes 61 min in all.
    clock.advance(60min - 75s + 1min);
    ASSERT_TRUE(waitForSignal(&vm, &ui::LiveViewModel::changed));
    EXPECT_EQ(vm.figures().elapsed.toStdString(), "in the last 61m 00s");

    // A new monthly total counts for the whole time since the same start.
    Expense more = expense("more", 3000);
    (void)state().notifier(dataProvider).saveExpense(more);
    settle();
    vm.tick();
    EXPECT_EQ(vm.figures().amount.toStdString(), "$8.4722");
}

TEST_F(CarouselViews, ShareButtonShowsTheTextWithACopyButton) {
    storeExpenses({expense("all", 375)});
    // The registered sheet passes its text to presentShareText, and the test then reads the result
    // from the engine's share panel.
    platform::registry().share = std::make_shared<plugins::DesktopShareSheet>(
        [](QString text) { return presentShareText(std::move(text)); });
    show(QStringLiteral("ShareView.qml"));
    ui::SharePanel& panel = sharePanel();
    ASSERT_FALSE(panel.isOpen());

    click(view(), find("shareButton"));
    ASSERT_TRUE(panel.isOpen());
    EXPECT_TRUE(panel.text().startsWith(QStringLiteral("I burn $12.50 per day just on fixed expenses.")));
    // The product's web address (a build setting) closes the text.
    const QUrl web(panel.text().section(u' ', -1));
    EXPECT_TRUE(web.isValid() && web.scheme().startsWith(QStringLiteral("http")) && !web.host().isEmpty());

    auto* copy = find("copyButton");
    ASSERT_TRUE(copy);
    // Cleared first, so the check after the click can pass only if the click copied the text.
    QGuiApplication::clipboard()->clear();
    click(view(), copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), panel.text());
    // The dialog stays, and says that the text was copied.
    EXPECT_TRUE(panel.isOpen());
    EXPECT_TRUE(panel.copied());
    // The copy button's icon switches to "done".
    EXPECT_EQ(copy->property("iconName").toString(), QStringLiteral("done"));
    click(view(), find("shareClose"));
    EXPECT_FALSE(panel.isOpen());
}

TEST_F(CarouselViews, ShareWithoutASheetChangesNothing) {
    storeExpenses({expense("all", 375)});
    state();
    // With no share sheet registered, share leaves the panel closed.
    platform::registry().share = nullptr;
    ui::ShareViewModel vm;
    vm.share();
    EXPECT_FALSE(sharePanel().isOpen());

    platform::registry().share = std::make_shared<plugins::DesktopShareSheet>(nullptr);
    vm.share(); // fails: nothing can show it, and nothing is shown
    EXPECT_FALSE(sharePanel().isOpen());
}

} // namespace
} // namespace tallowick::test
