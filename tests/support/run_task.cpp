/*
 * Makes sure a QCoreApplication exists, both on demand and through a Google Test global
 * environment registered during static initialization, before any test body runs.
 */
#include "support/run_task.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace tallowick::test {

void ensureCoreApplication() {
    if (QCoreApplication::instance() == nullptr) {
        // These are static because the application keeps referring to argc and argv after
        // construction.
        static int argc = 1;
        static char name[] = "tests";
        static char* argv[] = {name, nullptr};
        // Lives until the process ends.
        new QCoreApplication(argc, argv);
    }
}

namespace {

class CoreApplicationEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { ensureCoreApplication(); }
};

[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new CoreApplicationEnvironment);

} // namespace

} // namespace tallowick::test
