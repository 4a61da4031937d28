#include <QCoreApplication>

#include <gtest/gtest.h>

#include "../test_environment.h"
#include "kill_child.h"

int main(int argc, char** argv) {
    // No keyring unless a test starts its own: nothing asks for a keyring password.
    tallowick::test::useTestEnvironment(tallowick::test::SessionBus::None);
    QCoreApplication application(argc, argv);
    // The kill test runs this program again as the writer it kills.
    if (argc >= 2 && QByteArray(argv[1]) == "--cloud-writer") {
        return tallowick::test::runCloudWriter(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
