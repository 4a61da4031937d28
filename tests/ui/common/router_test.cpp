/*
 * Checks the router's table from path to page and the QML RouterView that shows the router's stack
 * of locations. The table test expects exact matches only: a trailing slash, another case, a
 * missing leading slash or an empty path all fall back to home. The fixture builds a RouterView
 * from inline QML inside a QQuickView whose engine holds one Router. It then drives that router
 * with push, pop and go while reading the view's depth and top page.
 */
#include <memory>

#include <QFile>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <gtest/gtest.h>

#include "gui_environment.h"
#include "ui/common/engine_singleton.h"
#include "ui/common/router.h"

using tallowick::ui::Router;

namespace {

const QUrl home(QStringLiteral("qrc:/App/HomeScreen.qml"));

// A route's own page once its file is in the module, else the home page.
QUrl pageOrHome(const QString& file) {
    // The ":/" path asks Qt's resource system whether the file is compiled in, while the expected
    // URL uses the "qrc:" scheme that pageFor returns; an absent LoginScreen.qml makes "/login"
    // expect home.
    return QFile::exists(QStringLiteral(":/App/") + file) ? QUrl(QStringLiteral("qrc:/App/") + file) : home;
}

TEST(Router, MapsTheFiveRoutesAndSendsEveryOtherPathHome) {
    struct Case {
        QString path;
        QUrl page;
    };
    const Case cases[] = {
        {QStringLiteral("/"), home},
        {QStringLiteral("/login"), pageOrHome(QStringLiteral("LoginScreen.qml"))},
        {QStringLiteral("/settings"), pageOrHome(QStringLiteral("SettingsScreen.qml"))},
        {QStringLiteral("/history"), pageOrHome(QStringLiteral("HistoryScreen.qml"))},
        {QStringLiteral("/add"), pageOrHome(QStringLiteral("AddExpenseLauncher.qml"))},
        {QStringLiteral("/nowhere"), home},
        {QStringLiteral("/settings/"), home},
        {QStringLiteral("/Settings"), home},
        {QStringLiteral("settings"), home},
        {QString(), home},
    };
    const Router router;
    for (const Case& c : cases)
        EXPECT_EQ(router.pageFor(c.path), c.page) << c.path.toStdString();
}

class RouterView : public testing::Test {
  protected:
    // addAppModule must come before create(), or "import App" cannot resolve; on failure the
    // ASSERT prints the component's errors.
    void SetUp() override {
        tallowick::test::addAppModule(*view.engine());
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport App\nRouterView { width: 400; height: 600 }", QUrl());
        stack.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(stack) << component.errorString().toStdString();
        stack->setParentItem(view.contentItem());
    }

    // The view's engine's own router, which its RouterViews follow.
    Router& router() { return tallowick::ui::engineSingleton<Router>(*view.engine()); }
    int depth() const { return stack->property("depth").toInt(); }
    // The source of the page on top.
    QUrl top() const {
        // The base URL of the item's QML context is the file the page was created from, which
        // names the page on top; no item or no context gives an empty URL.
        auto* item = stack->property("currentItem").value<QQuickItem*>();
        if (item == nullptr)
            return {};
        const QQmlContext* context = qmlContext(item);
        return context != nullptr ? context->baseUrl() : QUrl();
    }

    // Members are destroyed in reverse order, so stack goes before the view and its engine.
    QQuickView view;
    std::unique_ptr<QQuickItem> stack;
};

TEST_F(RouterView, StartsAtHomeAndFollowsPushBackAndGo) {
    EXPECT_EQ(router().locations(), QStringList{QStringLiteral("/")});
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(top(), home);
    // Kept to check that going home reuses this page instead of building a new one.
    QQuickItem* const homePage = stack->property("currentItem").value<QQuickItem*>();

    router().push(QStringLiteral("/history"));
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(top(), pageOrHome(QStringLiteral("HistoryScreen.qml")));

    // A path without a route shows the home page as the error page, on top.
    router().push(QStringLiteral("/no-such-page"));
    // An unrouted path still adds an entry, and locations records its own path, not "/".
    EXPECT_EQ(depth(), 3);
    EXPECT_EQ(top(), home);
    EXPECT_EQ(router().locations(), (QStringList{QStringLiteral("/"), QStringLiteral("/history"),
                                                 QStringLiteral("/no-such-page")}));

    router().pop();
    EXPECT_EQ(depth(), 2);
    EXPECT_EQ(top(), pageOrHome(QStringLiteral("HistoryScreen.qml")));

    // Home again: the pages above go and the home page underneath is kept.
    router().go(QStringLiteral("/"));
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(stack->property("currentItem").value<QQuickItem*>(), homePage);
    EXPECT_EQ(router().locations(), QStringList{QStringLiteral("/")});

    // The base page stays.
    router().pop();
    EXPECT_EQ(depth(), 1);
}

TEST_F(RouterView, GoingElsewhereReplacesTheWholeStack) {
    router().push(QStringLiteral("/settings"));
    // go drops every entry, including the base, and leaves the new path as the only location.
    router().go(QStringLiteral("/history"));
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(top(), pageOrHome(QStringLiteral("HistoryScreen.qml")));
    EXPECT_EQ(router().locations(), QStringList{QStringLiteral("/history")});
    router().go(QStringLiteral("/"));
    EXPECT_EQ(depth(), 1);
    EXPECT_EQ(top(), home);
}

TEST_F(RouterView, AViewCreatedLaterShowsTheStackAsItStands) {
    router().push(QStringLiteral("/settings"));
    QQmlComponent component(view.engine());
    component.setData("import QtQuick\nimport App\nRouterView { width: 400; height: 600 }", QUrl());
    // The second view shares the engine's router, so it starts at the current depth of 2 and
    // follows later changes without being parented into the view.
    std::unique_ptr<QQuickItem> second(qobject_cast<QQuickItem*>(component.create()));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->property("depth").toInt(), 2);
    router().go(QStringLiteral("/"));
    EXPECT_EQ(second->property("depth").toInt(), 1);
}

} // namespace
