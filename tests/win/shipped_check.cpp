// In every program that tests the DLL as it ships: the orbnet.dll beside
// the program, which it loads, is the installed one (stripped, its debug
// information in the file its debug link names), and a program linked
// with the DLL has loaded that very file and no other.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "dll_path.h"

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s;
}

TEST(ShippedDll, TheProgramRunsTheInstalledStrippedDll) {
    std::ifstream in(dll_beside_program(), std::ios::binary);
    ASSERT_TRUE(in) << dll_beside_program();
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(".debug_info"), std::string::npos) << "the DLL beside the program is not stripped";
    EXPECT_NE(bytes.find("orbnet.dll.debug"), std::string::npos) << "the DLL beside the program has no debug link";
    if (HMODULE loaded = ::GetModuleHandleA("orbnet.dll")) {
        char path[MAX_PATH];
        const DWORD n = ::GetModuleFileNameA(loaded, path, sizeof path);
        ASSERT_GT(n, 0u);
        EXPECT_EQ(lower(std::string(path, n)), lower(dll_beside_program())) << "the program loaded another orbnet.dll";
    }
}

}  // namespace
