#pragma once
// Theme, Router, SharePanel and AppStart are singletons of the QML engine: each
// engine builds its own when a view first names it (the host's root view does so
// before the entry runs) and owns it. C++ that serves an engine's views takes the
// engine's instance from here.

#include <stdexcept>
#include <string>
#include <string_view>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QtQml/qqml.h>

namespace tallowick::ui {

template <class T> T& engineSingleton(QQmlEngine& engine) {
    // The type's QML name is its class name without the namespace.
    const std::string_view qualified = T::staticMetaObject.className();
    const std::string name(qualified.substr(qualified.rfind(':') + 1));
    int type = qmlTypeId("App", 1, 0, name.c_str());
    if (type < 0) {
        // The module's types are registered by its first import.
        QQmlComponent import(&engine);
        import.setData("import QtQml\nimport App\nQtObject {}", QUrl());
        type = qmlTypeId("App", 1, 0, name.c_str());
    }
    T* instance = type < 0 ? nullptr : engine.singletonInstance<T*>(type);
    if (!instance)
        throw std::logic_error("the App module's singleton is not available");
    return *instance;
}

} // namespace tallowick::ui
