// The main of every test program: GoogleTest's, with the leak check
// (leak_check.h) around each test.
#include <gtest/gtest.h>

#include "support/leak_check.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    orbtest::add_leak_check();
    return RUN_ALL_TESTS();
}
