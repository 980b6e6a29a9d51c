// The socket layer is started asking for version 1.1 (the word 0x0101),
// as recorded through the table of calls: this program links the library's
// code, as only there the table can be changed. The shipped DLL is held to
// the same by LoadedDll.StartsTheSocketLayerAskingForVersionOneOne, through
// its import of WSAStartup.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "orbnet.h"
#include "platform/win/calls.h"

namespace {

using orbnet::platform::sys;

std::vector<WORD> g_asked;
decltype(sys.WSAStartup) g_startup = nullptr;

int recording_startup(WORD version, WSADATA* data) {
    g_asked.push_back(version);
    return g_startup(version, data);
}

TEST(Startup, AsksForVersionOneOne) {
    g_asked.clear();
    g_startup = std::exchange(sys.WSAStartup, recording_startup);
    const int started = OrbNetInit();
    sys.WSAStartup = g_startup;
    ASSERT_EQ(started, 1);
    EXPECT_EQ(OrbNetDone(), 0);
    ASSERT_EQ(g_asked.size(), 1u);
    EXPECT_EQ(g_asked[0], 0x0101);
}

}  // namespace
