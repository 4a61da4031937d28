/*
 * Tests how the app's root state object links the services, the router and the root view. Each
 * notification or home-widget tap leaves a route in a holder, and the state opens that route.
 * Lifecycle changes refresh the notifications, and settings changes reach the root item's
 * properties. The app entry starts local-only. The fixture reads the two tapped-route holders from
 * the services provider, and reads the depth of whichever stack view it finds, so that a test can
 * watch pages being pushed and popped.
 */
#include <QQuickItem>

#include "app_ui_fixture.h"
#include "main.h"
#include "services/app_shortcuts.h"
#include "services/home_widgets.h"
#include "ui/common/theme.h"
#include "ui/editor/editor_view_models.h"

namespace tallowick::test {
namespace {

using ui::Router;

class AppRootTest : public AppUiTest {
  protected:
    // The holder the notifications service fills on a tap; setting it here stands in for a tap
    // that the state then reacts to.
    RouteHolder& notificationRoute() { return state().read(servicesProvider)->notifications.tappedRoute(); }
    RouteHolder& widgetRoute() { return state().read(servicesProvider)->homeWidgets.tappedRoute(); }
    // Gives -1 when no stack view exists yet, so a wait for depth 1 keeps waiting instead of
    // passing on a missing view.
    int stackDepth() {
        QObject* stack = findWhere([](QObject* o) { return o->inherits("QQuickStackView"); });
        return stack ? stack->property("depth").toInt() : -1;
    }
};

// Both holders are filled before the state exists, and the notification's route is pushed before
// the widget's. Each holder is emptied once its route is opened, so a later openTapped pushes
// nothing and the router keeps 3 locations.
TEST_F(AppRootTest, TappedRoutesOpenInHolderOrderAndEachOnce) {
    // Arrived before the root view listened: opened when the services' inits end.
    notificationRoute().set(QStringLiteral("/history"));
    widgetRoute().set(QStringLiteral("/settings"));
    // A bare item stands in for the root view; the router checks need no loaded QML.
    QQuickItem root;
    TallowickAppState app(reader(), theme(), &root);
    settle();
    EXPECT_EQ(router().locations(),
              (QStringList{QStringLiteral("/"), QStringLiteral("/history"), QStringLiteral("/settings")}));
    EXPECT_EQ(notificationRoute().value(), std::nullopt);
    EXPECT_EQ(widgetRoute().value(), std::nullopt);

    app.openTapped();
    EXPECT_EQ(router().locations().size(), 3);

    struct Case {
        QString payload;
        std::optional<QString> left; // in the holder afterwards
        QStringList pushed;
    };
    // Three payloads. "/" is taken from the holder but pushes nothing. "history", which has no
    // leading slash, stays in the holder and is not pushed. An unknown path with a slash is still
    // pushed as given.
    const Case cases[] = {
        {QStringLiteral("/"), std::nullopt, {}},
        {QStringLiteral("history"), QStringLiteral("history"), {}},
        {QStringLiteral("/no-such-page"), std::nullopt, {QStringLiteral("/no-such-page")}},
    };
    for (const Case& c : cases) {
        router().go(QStringLiteral("/"));
        // Empties the holder, which the "history" case leaves filled, so that every case starts
        // with an empty holder.
        notificationRoute().set(std::nullopt);
        // Arriving while the root view listens: opened at once.
        notificationRoute().set(c.payload);
        EXPECT_EQ(notificationRoute().value(), c.left) << c.payload.toStdString();
        EXPECT_EQ(router().locations(), QStringList{QStringLiteral("/")} + c.pushed)
            << c.payload.toStdString();
    }
}

TEST_F(AppRootTest, TheAddPayloadOpensTheEditorOverHomeAndEndsOnHomeAlone) {
    QQuickItem* root = show(QStringLiteral("TallowickApp.qml"));
    // Attached to the loaded QML root, so that the expense sheet and its launcher exist as items
    // to find.
    new TallowickAppState(reader(), theme(), root);
    settle();

    notificationRoute().set(QStringLiteral("/add"));
    EXPECT_EQ(notificationRoute().value(), std::nullopt);
    EXPECT_EQ(router().locations(), (QStringList{QStringLiteral("/"), QStringLiteral("/add")}));
    ASSERT_TRUE(waitOpened(QStringLiteral("expenseSheet")));
    EXPECT_TRUE(find(QStringLiteral("addExpenseLauncher")));
    auto* sheet =
        find(QStringLiteral("expenseSheet"))->property("request").value<ui::ExpenseSheetViewModel*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->figures().title, QStringLiteral("Add Expense"));

    // Closed without an answer, as by a tap outside.
    QMetaObject::invokeMethod(find(QStringLiteral("expenseSheet")), "close");
    ASSERT_TRUE(waitFor([&] { return router().locations() == QStringList{QStringLiteral("/")}; }));
    ASSERT_TRUE(waitFor([&] { return stackDepth() == 1; }));
    EXPECT_TRUE(waitGone(QStringLiteral("addExpenseLauncher")));
    EXPECT_TRUE(data().expenses.empty());
}

// Of the lifecycle states, only Active counts. Each Active call counts, even twice in a row, so
// two calls give before + 2 cancel calls, while Inactive, Hidden and Suspended give none.
TEST_F(AppRootTest, OnlyAReturnToTheForegroundRefreshesTheOutside) {
    QQuickItem root;
    TallowickAppState app(reader(), theme(), &root);
    settle();
    const int before = notifications->cancelCalls;

    app.didChangeAppLifecycleState(Qt::ApplicationInactive);
    app.didChangeAppLifecycleState(Qt::ApplicationHidden);
    app.didChangeAppLifecycleState(Qt::ApplicationSuspended);
    settle();
    EXPECT_EQ(notifications->cancelCalls, before);

    app.didChangeAppLifecycleState(Qt::ApplicationActive);
    app.didChangeAppLifecycleState(Qt::ApplicationActive);
    settle();
    EXPECT_EQ(notifications->cancelCalls, before + 2);
}

TEST_F(AppRootTest, TheSettingsGiveTheRootItsThemeModeAndLanguage) {
    QQuickItem* root = show(QStringLiteral("TallowickApp.qml"));
    new TallowickAppState(reader(), theme(), root);
    // Defaults before any change are a dark theme, language "en" and a window title "Tallowick".
    EXPECT_EQ(root->property("themeMode").toInt(), static_cast<int>(ThemeMode::dark));
    EXPECT_EQ(root->property("lang").toString(), QStringLiteral("en"));
    EXPECT_EQ(view().title(), QStringLiteral("Tallowick"));

    // No settle is needed: the root's properties and the theme's mode already follow the change
    // when the next line reads them.
    state().notifier(settingsProvider).setTheme(ThemeMode::light);
    state().notifier(settingsProvider).setLang("fr");
    EXPECT_EQ(root->property("themeMode").toInt(), static_cast<int>(ThemeMode::light));
    EXPECT_EQ(theme().mode(), ui::Theme::Light);
    EXPECT_EQ(root->property("lang").toString(), QStringLiteral("fr"));
}

TEST_F(AppRootTest, TheEntryStartsLocalOnlyWithoutACloudBackend) {
    // The extra arguments give a 1200x800 view; with false passed, nothing starts until appMain
    // runs, as the next check shows.
    QQuickItem* root = show(QStringLiteral("TallowickApp.qml"), 1200, 800, false);
    EXPECT_FALSE(start().started());
    EXPECT_EQ(find(QStringLiteral("emptyBurn")), nullptr);

    runTask(appMain(view().engine(), root));
    ASSERT_TRUE(start().started());
    // No cloud backend is configured, so the cloud-ready provider stays false while the entry
    // still finishes and shows the home page.
    EXPECT_FALSE(AppScope::container().read(cloudReadyProvider));
    EXPECT_TRUE(waitFor([&] { return find(QStringLiteral("emptyBurn")) != nullptr; }));

    // It runs on the device store it was given.
    AppScope::container().notifier(settingsProvider).setCurrency("EUR");
    // A settings change made through the app scope's container is written to the prefs store the
    // fixture passed in.
    EXPECT_EQ(prefs->getString(QStringLiteral("currency")), std::optional<QString>(QStringLiteral("EUR")));
}

} // namespace
} // namespace tallowick::test
