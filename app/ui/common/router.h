#pragma once
// The application's router: five routes, each a page of the QML module, and
// the stack of locations a StackView shows (RouterView.qml follows it). Each QML
// engine has its own (engine_singleton.h); the entry hands it to the state as
// routerProvider, through which the view models and the root view navigate.

#include <stdexcept>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include "state/container.h"

namespace tallowick::ui {

class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QStringList locations READ locations NOTIFY locationsChanged)

  public:
    explicit Router(QObject* parent = nullptr);

    // The page of a path; any path without a route of its own, or whose page is
    // not part of the module, gets the home page.
    Q_INVOKABLE QUrl pageFor(const QString& path) const;

    // Bottom first; the first location is "/".
    QStringList locations() const { return locations_; }

    // Puts the path's page on top; going back returns to the page below.
    Q_INVOKABLE void push(const QString& path);
    // Replaces the whole stack by the path's page; a base page already showing
    // that path stays as it is and the pages above it go.
    Q_INVOKABLE void go(const QString& path);
    // Back to the page below; the last page stays.
    Q_INVOKABLE void pop();

  signals:
    void pushed(const QUrl& page);
    void replaced(const QUrl& page);
    void unwound();
    void popped();
    void locationsChanged();

  private:
    QStringList locations_;
};

// The router of the engine whose views the state serves; every read fails until the entry
// (or a test) overrides it.
inline const Provider<Router*> routerProvider{
    [](Ref&) -> Router* { throw std::logic_error("no router is given"); }};

} // namespace tallowick::ui
