// The socket layer is started asking for version 1.1 (the word 0x0101),
// as recorded through the table of calls: this program links the library's
// code, as only there the table can be changed. The shipped DLL is held to
// the same by LoadedDll.StartsTheSocketLayerAskingForVersionOneOne, through
// its import of WSAStartup. And a host that started the layer itself gets
// names from OrbNetIP2Name before OrbNetInit.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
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

int g_lookups = 0;
decltype(sys.gethostbyaddr) g_gethostbyaddr = nullptr;

hostent* counting_gethostbyaddr(const char* address, int length, int family) {
    ++g_lookups;
    return g_gethostbyaddr(address, length, family);
}

// The start count belongs to the socket layer, not to the library: a host
// that started Winsock itself (as Python's socket module and .NET do) gets
// the reverse lookup's answer before any OrbNetInit, the name the host's
// own lookup gives.
TEST(Startup, HostStartedLayerGivesNamesBeforeInit) {
    WSADATA data;
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &data), 0);
    const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    const hostent* own = ::gethostbyaddr(reinterpret_cast<const char*>(&loopback), 4, AF_INET);
    const std::string expected = own && own->h_name ? own->h_name : "";
    g_lookups = 0;
    g_gethostbyaddr = std::exchange(sys.gethostbyaddr, counting_gethostbyaddr);
    const char* text = OrbNetIP2Name(loopback);
    sys.gethostbyaddr = g_gethostbyaddr;
    const std::string name = text ? text : "(null)";
    ::WSACleanup();
    EXPECT_EQ(g_lookups, 1);
    if (expected.empty() || expected == "127.0.0.1") {
        GTEST_SKIP() << "this system's lookup gives no name for 127.0.0.1";
    }
    EXPECT_EQ(name, expected);
}

}  // namespace
