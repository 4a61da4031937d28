#include <QCoreApplication>

#include <gtest/gtest.h>

#include "kill_child.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // The kill test runs this program again as the writer it kills.
    if (argc >= 2 && QByteArray(argv[1]) == "--cloud-writer") {
        return tallowick::test::runCloudWriter(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
