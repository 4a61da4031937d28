// The service tests need an application object for their sockets.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "../test_environment.h"

int main(int argc, char** argv) {
    tallowick::test::useTestEnvironment();
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
