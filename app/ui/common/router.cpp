/*
 * Maps paths to pages of the QML module and keeps the stack of locations. Push, go and pop change
 * the stack, emit locationsChanged, then emit a signal telling the view how to change its pages.
 * The stack starts as "/" and never drops below one location.
 */
#include "ui/common/router.h"

#include <array>

#include <QFile>

namespace tallowick::ui {

namespace {

struct Route {
    QStringView path;
    QStringView page;
};

constexpr std::array routes{
    Route{u"/", u"HomeScreen.qml"},
    Route{u"/login", u"LoginScreen.qml"},
    Route{u"/settings", u"SettingsScreen.qml"},
    Route{u"/history", u"HistoryScreen.qml"},
    Route{u"/add", u"AddExpenseLauncher.qml"},
};

QUrl modulePage(QStringView file) {
    return QUrl(QStringLiteral("qrc:/App/") + file.toString());
}

bool modulePageExists(QStringView file) {
    return QFile::exists(QStringLiteral(":/App/") + file.toString());
}

} // namespace

Router::Router(QObject* parent) : QObject(parent), locations_{QStringLiteral("/")} {}

QUrl Router::pageFor(const QString& path) const {
    for (const Route& route : routes) {
        // A route whose page file is missing from the resources falls through to the home page,
        // which is the first route.
        if (route.path == path && modulePageExists(route.page))
            return modulePage(route.page);
    }
    return modulePage(routes.front().page);
}

void Router::push(const QString& path) {
    locations_.append(path);
    emit locationsChanged();
    emit pushed(pageFor(path));
}

void Router::go(const QString& path) {
    // This is checked before the stack is replaced; for example, go("/") on ["/", "/add"] unwinds
    // to the base page instead of rebuilding it.
    const bool keepsBase = locations_.front() == path;
    locations_ = QStringList{path};
    emit locationsChanged();
    if (keepsBase)
        emit unwound();
    else
        emit replaced(pageFor(path));
}

void Router::pop() {
    if (locations_.size() < 2)
        return;
    locations_.removeLast();
    emit locationsChanged();
    emit popped();
}

} // namespace tallowick::ui
