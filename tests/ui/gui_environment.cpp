#include "gui_environment.h"

#include <QGuiApplication>
#include <QQmlEngine>

#include <gtest/gtest.h>

namespace tallowick::test {

void addAppModule(QQmlEngine& engine) {
    // libApp.so carries the module's qmldir and files under qrc:/App/.
    engine.addImportPath(QStringLiteral("qrc:/"));
}

namespace {

class GuiEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "ui_tests";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr)
            new QGuiApplication(argc, argv); // lives until the process ends
    }
};

[[maybe_unused]] testing::Environment* const environment =
    testing::AddGlobalTestEnvironment(new GuiEnvironment);

} // namespace

} // namespace tallowick::test
