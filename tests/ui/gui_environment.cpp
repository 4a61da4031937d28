/*
 * Test support: makes the App module importable from resources, saves optional window pictures and
 * registers a gtest environment that creates the one QGuiApplication.
 */
#include "gui_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickWindow>

#include <gtest/gtest.h>

namespace tallowick::test {

void addAppModule(QQmlEngine& engine) {
    // libApp.so carries the module's qmldir and files under qrc:/App/.
    engine.addImportPath(QStringLiteral("qrc:/"));
}

void saveShot(QQuickWindow& window, const QString& name) {
    const QString folder = qEnvironmentVariable("TALLOWICK_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QElapsedTimer elapsed;
    elapsed.start();
    // Events run for 400 ms in slices of up to 20 ms before the grab, so running transitions can
    // end.
    while (elapsed.elapsed() < 400)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    window.grabWindow().save(folder + u'/' + name + QStringLiteral(".png"));
}

namespace {

class GuiEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        // argc and argv are static because QGuiApplication keeps references to them for its
        // lifetime.
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            new QGuiApplication(argc, argv); // lives until the process ends
    }
};

// Registered during static initialisation; gtest owns the environment and runs SetUp before the
// first test.
[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace

} // namespace tallowick::test
