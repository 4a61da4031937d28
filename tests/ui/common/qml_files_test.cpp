#include <exception>
#include <memory>

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gtest/gtest.h>

#include "app_ui_fixture.h"
#include "gui_environment.h"

namespace {

using QmlFiles = tallowick::test::AppUiTest;

// Every QML file of the module compiles, and its object is created, on the
// running application's state, without a warning (failed bindings, unknown
// properties, type errors) or an error thrown by the C++ behind it.
TEST_F(QmlFiles, EveryFileOfTheModuleLoadsCleanly) {
    state();
    const QStringList files = QDir(QStringLiteral(":/App")).entryList({QStringLiteral("*.qml")}, QDir::Files);
    ASSERT_TRUE(files.contains(QStringLiteral("TallowickApp.qml")));
    ASSERT_TRUE(files.contains(QStringLiteral("HomeScreen.qml")));

    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        QQmlEngine engine;
        tallowick::test::addAppModule(engine);
        QList<QQmlError> warnings;
        QObject::connect(&engine, &QQmlEngine::warnings, [&](const QList<QQmlError>& w) { warnings += w; });
        QQuickWindow window;
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/App/") + file));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        try {
            // In a window from the start, as a page or a popup of the program is.
            std::unique_ptr<QObject> object(component.beginCreate(engine.rootContext()));
            ASSERT_TRUE(object) << component.errorString().toStdString();
            if (auto* item = qobject_cast<QQuickItem*>(object.get()))
                item->setParentItem(window.contentItem());
            else
                object->setProperty("parent", QVariant::fromValue(window.contentItem()));
            component.completeCreate();
            settle();
        } catch (const std::exception& error) {
            ADD_FAILURE() << "threw: " << error.what();
        }
        for (const QQmlError& w : warnings)
            ADD_FAILURE() << w.toString().toStdString();
    }
}

} // namespace
