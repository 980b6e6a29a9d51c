// The main of every test program: GoogleTest's, with the leak check
// (leak_check.h) around each test.
#include <gtest/gtest.h>

#include <vector>

#include "emulator.h"
#include "support/leak_check.h"

int main(int argc, char** argv) {
    // Under an emulator the death tests' fresh process is the emulator
    // running this program again: GoogleTest starts it from the command
    // line it is given, so the emulator's words go in front.
    std::vector<char*> args;
    for (const char* const* word = kEmulator; *word; ++word) args.push_back(const_cast<char*>(*word));
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);
    int count = static_cast<int>(args.size()) - 1;
    ::testing::InitGoogleTest(&count, args.data());
    orbtest::add_leak_check();
    return RUN_ALL_TESTS();
}
