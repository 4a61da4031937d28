// The main of the test programs that have none of their own.
#include <gtest/gtest.h>

#include "test_environment.h"

#ifndef TALLOWICK_TEST_NO_SESSION_BUS
#define TALLOWICK_TEST_NO_SESSION_BUS 0
#endif

int main(int argc, char** argv) {
    tallowick::test::useTestEnvironment(TALLOWICK_TEST_NO_SESSION_BUS ? tallowick::test::SessionBus::None
                                                                      : tallowick::test::SessionBus::Keep);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
