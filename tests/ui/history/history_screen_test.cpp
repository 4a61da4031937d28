/*
 * Drives the real history page in a QQuickView over app state built from fake platform services,
 * an in-memory key-value store seeded with fourteen months of burn history, a settable clock and
 * manual timers. The fixture installs the fakes and wires the provider container into AppScope and
 * the view's engine. Each test then loads HistoryScreen.qml through open() and pumps the event
 * loop with settle() after each change. Items are found by objectName in the item tree. The tests
 * check the bar chart scrolling against its fixed axis, in-place list updates on reload, language
 * switching, back navigation and the empty state.
 */
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <QCoreApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include "core/dates.h"
#include "core/money.h"
#include "core/records.h"
#include "data/local_repository.h"
#include "fourteen_months.h"
#include "gui_environment.h"
#include "model_signals.h"
#include "platform/registry.h"
#include "services/notifications.h"
#include "state/container.h"
#include "state/data_notifier.h"
#include "state/providers.h"
#include "state/settings.h"
#include "state/timers.h"
#include "support/fake_platform.h"
#include "support/memory_kv_store.h"
#include "support/state_fakes.h"
#include "ui/common/app_scope.h"
#include "ui/common/engine_singleton.h"
#include "ui/common/router.h"
#include "ui/common/row_list_model.h"
#include "ui/history/history_chart.h"
#include "ui/history/history_painters.h"
#include "ui/history/history_view_model.h"

namespace tallowick::ui {
namespace {

using namespace std::chrono;

// Turns local noon on the given date into a TimePoint through fromLocal, for the settable clock.
TimePoint noonOf(int y, unsigned m, unsigned d) {
    LocalDateTime t;
    t.date = year(y) / month(m) / day(d);
    t.hour = 12;
    return fromLocal(t);
}

using test::fourteenMonths;

// A depth-first search in child order that checks the root before its children, so the first match
// in that order wins; it returns nullptr when no item has the name.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name)
        return root;
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

class HistoryScreenTest : public testing::Test {
  protected:
    // The fakes go into the platform registry and the stored data into prefs before the container
    // is made, so the providers find them on their first read.
    HistoryScreenTest() {
        platform::registry().notifications = std::make_shared<test::FakeNotifications>();
        platform::registry().timeZone = std::make_shared<test::FakeTimeZone>();
        platform::registry().homeWidgets = std::make_shared<test::FakeHomeWidgetBridge>();
        prefs->put(LocalRepository::historyKey, fourteenMonths());
        prefs->put(QStringLiteral("lang"), QStringLiteral("en"));
        // The container reads preferences, time and timers only through these overrides, so tests
        // can change the clock or the stored data directly.
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            overrideWithValue(prefsProvider, std::shared_ptr<platform::KeyValueStore>(prefs)),
            overrideWithValue(clockProvider, clock.clock()),
            overrideWithValue(timerFactoryProvider, timers.factory()),
        });
        // The container must be in AppScope before the page loads, since the page reaches the app
        // state through it.
        AppScope::set(container.get());
        test::addAppModule(*view->engine());
    }

    ~HistoryScreenTest() override {
        // The view is torn down first, while the container its page reads is still set. The scope
        // is then cleared so it holds no pointer to the freed container, and the language is put
        // back for later tests.
        view.reset();
        AppScope::set(nullptr);
        container.reset();
        setCurrentLang("en");
    }

    // The page in a window of the given width, with the first load of the data done.
    void open(int width = 800) {
        // The root item follows the window width, which decides how much of the bar canvas fits
        // beside the axis.
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(width, 700);
        view->setSource(QUrl(QStringLiteral("qrc:/App/HistoryScreen.qml")));
        // A fatal assertion in a void helper only leaves open(); the test body carries on after
        // it.
        ASSERT_EQ(view->status(), QQuickView::Ready);
        view->show();
        settle();
    }

    void settle() {
        // Posted events are delivered first so deferred work, such as data loads, reaches the
        // models. The list is then asked to lay out its delegates at once rather than on a later
        // frame, and the loop runs again for whatever that layout triggers.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (QQuickItem* list = item("historyList"))
            QMetaObject::invokeMethod(list, "forceLayout");
        QCoreApplication::processEvents();
    }

    // item() returns nullptr when no item has the name; number() expects the item to exist.
    QQuickItem* item(const char* name) const { return findItem(view->rootObject(), QString::fromUtf8(name)); }
    qreal number(const char* name, const char* property) const {
        return item(name)->property(property).toReal();
    }

    // The clock starts at noon on March 10, 2026, which makes March the current month of the
    // seeded history.
    test::SettableClock clock{noonOf(2026, 3, 10)};
    test::ManualTimers timers;
    std::shared_ptr<test::MemoryKvStore> prefs = std::make_shared<test::MemoryKvStore>();
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QQuickView> view = std::make_unique<QQuickView>();
    test::ScopedRegistry scopedRegistry;
};

TEST_F(HistoryScreenTest, OpensOnTheNewestMonthAndTheAxisStaysWhileTheBarsScroll) {
    open();
    ASSERT_NE(item("historyBarsScroll"), nullptr);
    auto* scroll = item("historyBarsScroll");
    auto* axis = qobject_cast<HistoryAxisPainter*>(item("historyAxis"));
    auto* bars = qobject_cast<HistoryBarsPainter*>(item("historyBars"));
    ASSERT_TRUE(axis && bars);
    EXPECT_FALSE(item("historyEmpty")->isVisible());
    // The seeded history gives one bar per month, 14 in all.
    ASSERT_EQ(bars->bars().count(), 14);

    // 14 months need 644 of canvas, more than the view beside the axis.
    const qreal canvas = number("historyBarsScroll", "contentWidth");
    const qreal visible = scroll->width();
    // Each month takes 46 of width, so 14 bars make 14 × 46 = 644.
    EXPECT_DOUBLE_EQ(canvas, 644);
    ASSERT_LT(visible, canvas);
    // The page opens scrolled to its right end, where the newest month is, and the bar painter's
    // offset mirrors the scroll position.
    EXPECT_DOUBLE_EQ(number("historyBarsScroll", "contentX"), canvas - visible);
    EXPECT_DOUBLE_EQ(bars->offset(), canvas - visible);
    const ChartScale scale{bars->low(), bars->high()};
    // The newest bar, index 13 of 14, is laid out on the full 644 by 220 canvas with the painter's
    // own scale, and it must fall inside the visible slice that starts at the offset.
    const QRectF newest = chart::barRect(13, 14, QSizeF(canvas, 220), bars->bars().items.back().value, scale);
    EXPECT_GE(newest.left(), bars->offset());
    EXPECT_LE(newest.right(), bars->offset() + visible);
    // Fourteen months ending at the current March start with February of the year before.
    EXPECT_EQ(bars->bars().items.back(), (HistoryBar{QStringLiteral("Mar"), 59, true}));
    EXPECT_EQ(bars->bars().items.front(), (HistoryBar{QStringLiteral("Feb"), 20, false}));

    const QPointF axisAt = axis->mapToScene(QPointF(0, 0));
    const QPointF barsAt = bars->mapToScene(QPointF(0, 0));
    // Scrolling back to the start changes only the painter's offset. Neither painter moves in the
    // scene, so the bars are redrawn shifted rather than moved, and the axis stays to the left of
    // the scroll area.
    scroll->setProperty("contentX", 0);
    EXPECT_DOUBLE_EQ(bars->offset(), 0);
    EXPECT_EQ(axis->mapToScene(QPointF(0, 0)), axisAt);
    EXPECT_EQ(bars->mapToScene(QPointF(0, 0)), barsAt);
    EXPECT_LT(axisAt.x(), scroll->mapToScene(QPointF(0, 0)).x());
}

TEST_F(HistoryScreenTest, NewMonthsKeepTheViewAtTheNewestEndAndTheLanguageRebuildsTheTexts) {
    open();
    auto* bars = qobject_cast<HistoryBarsPainter*>(item("historyBars"));
    ASSERT_NE(bars, nullptr);

    // A month later the data reloads: one more bar, still opened at the right end, and one row
    // inserted at the top of the list rather than the list rebuilt.
    RowListModel* rows = view->rootObject()->findChild<HistoryViewModel*>()->rows();
    // The spy is held in an optional so it can be dropped before the language change below, whose
    // signals are not meant to be recorded.
    std::optional<test::ModelSignals> rowSignals(rows);
    clock.set(noonOf(2026, 4, 2));
    // The task is held in a local so it stays alive while settle() lets it finish.
    QCoro::Task<void> reload = container->notifier(dataProvider).reload();
    settle();
    ASSERT_FALSE(rowSignals->said.empty());
    // The new April row arrives as one insert at the top; a reset anywhere would mean the list was
    // rebuilt.
    EXPECT_EQ(rowSignals->said.front(), "insert 0-0");
    for (const std::string& said : rowSignals->said)
        EXPECT_NE(said, "reset");
    rowSignals.reset();
    ASSERT_EQ(bars->bars().count(), 15);
    // One more month at 46 each makes 15 × 46 = 690, and the view is still scrolled to its right
    // end.
    EXPECT_DOUBLE_EQ(number("historyBarsScroll", "contentWidth"), 15 * 46);
    EXPECT_DOUBLE_EQ(number("historyBarsScroll", "contentX"), 15 * 46 - item("historyBarsScroll")->width());

    // The language change relabels bars and rows in place, and the counts stay at 15.
    container->notifier(settingsProvider).setLang("fr");
    settle();
    EXPECT_EQ(bars->bars().items.back().label, QStringLiteral("avr."));
    EXPECT_EQ(bars->bars().items.front().label, QString::fromUtf8("f\u00E9vr."));
    ASSERT_EQ(rows->count(), 15);
    EXPECT_EQ(rows->data(rows->index(0), rows->role("title")).toString(), QStringLiteral("Avril 2026"));
}

TEST_F(HistoryScreenTest, BackReturnsToThePageBelow) {
    // The router of the view's engine, which the page's back button pops.
    Router& router = ui::engineSingleton<Router>(*view->engine());
    router.push(QStringLiteral("/history"));
    open();
    QQuickItem* back = item("historyBack");
    ASSERT_NE(back, nullptr);
    // Invoking the clicked signal runs the button's handler without a pointer event.
    QMetaObject::invokeMethod(back, "clicked");
    EXPECT_EQ(router.locations(), QStringList{QStringLiteral("/")});
}

TEST_F(HistoryScreenTest, WithoutRecordsTheScreenSaysSo) {
    // Overwrites the seeded fourteen months with an empty JSON array before the page loads.
    prefs->put(LocalRepository::historyKey, QStringLiteral("[]"));
    open();
    QQuickItem* empty = item("historyEmpty");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->property("text").toString(),
              QStringLiteral("No history yet.\nUpdate your burn to start tracking."));
    // The list is hidden while the empty text shows.
    EXPECT_FALSE(item("historyList")->isVisible());
}

} // namespace
} // namespace tallowick::ui
