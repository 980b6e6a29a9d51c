// The endpoint record's socket field on Windows: every socket the library
// makes (listeners, connections, accepted ones, datagram endpoints) is in
// its record with the very value the system gave, and on 64-bit Windows a
// socket whose value the 32-bit field cannot hold is closed, not cut.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "orbnet.h"
#include "platform/win/calls.h"

namespace {

using orbnet::platform::sys;

// What the system handed out and what was closed, in order.
std::vector<SOCKET> g_given;
std::vector<SOCKET> g_closed;
SOCKET g_offset = 0;  // added to every value handed out, taken off again below

// The system's own value: real sockets are below 32 bits.
SOCKET real_of(SOCKET s) { return static_cast<SOCKET>(static_cast<std::uint64_t>(s) & 0xFFFFFFFFu); }

decltype(sys.socket) g_socket;
decltype(sys.WSASocketW) g_wsasocket;
decltype(sys.accept) g_accept;
decltype(sys.closesocket) g_close;

SOCKET give(SOCKET real) {
    if (real == INVALID_SOCKET) return real;
    g_given.push_back(real + g_offset);
    return real + g_offset;
}
SOCKET socket_call(int f, int t, int p) { return give(g_socket(f, t, p)); }
SOCKET wsasocket_call(int f, int t, int p, WSAPROTOCOL_INFOW* i, GROUP g, DWORD flags) {
    return give(g_wsasocket(f, t, p, i, g, flags));
}
SOCKET accept_call(SOCKET s, sockaddr* a, int* n) { return give(g_accept(real_of(s), a, n)); }
int close_call(SOCKET s) {
    g_closed.push_back(s);
    return g_close(real_of(s));
}

// Watches the calls that make and close sockets for the fixture's life.
class Record : public ::testing::Test {
protected:
    void SetUp() override {
        g_given.clear();
        g_closed.clear();
        g_offset = 0;
        g_socket = sys.socket;
        g_wsasocket = sys.WSASocketW;
        g_accept = sys.accept;
        g_close = sys.closesocket;
        sys.socket = socket_call;
        sys.WSASocketW = wsasocket_call;
        sys.accept = accept_call;
        sys.closesocket = close_call;
        ASSERT_EQ(OrbNetInit(), 1);
    }
    void TearDown() override {
        EXPECT_EQ(OrbNetDone(), 0);
        sys.socket = g_socket;
        sys.WSASocketW = g_wsasocket;
        sys.accept = g_accept;
        sys.closesocket = g_close;
    }
};

OrbNetAddr loopback(int port) {
    OrbNetAddr a;
    std::memset(&a, 0, sizeof a);
    std::strcpy(a.host, "127.0.0.1");
    a.port = port;
    return a;
}

int port_of(SOCKET s) {
    sockaddr_in a{};
    int len = sizeof a;
    if (::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return -1;
    return ntohs(a.sin_port);
}

bool present(OrbNetHandle h) { return h != ORBNET_FAILED && h != ORBNET_TIMED_OUT; }

TEST_F(Record, EverySocketComesBackUnchangedThroughItsRecord) {
    OrbNetHandle server = OrbNetServerStart(loopback(0));
    ASSERT_TRUE(present(server));
    OrbNetHandle client = OrbNetConnect(loopback(port_of(server->socket)), 5);
    ASSERT_TRUE(present(client));
    OrbNetHandle accepted = OrbNetServerWaitForConnection(server, 5);
    ASSERT_TRUE(present(accepted));
    OrbNetHandle dg = OrbNetServerDgStart(loopback(0));
    ASSERT_TRUE(present(dg));

    // Made in this order: listener, connection, accepted, datagram.
    ASSERT_EQ(g_given.size(), 4u);
    const OrbNetHandle records[] = {server, client, accepted, dg};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<SOCKET>(records[i]->socket), g_given[i]);
        EXPECT_GT(port_of(records[i]->socket), 0) << "the record's value is the live socket";
    }
    OrbNetCloseConnection(client);
    OrbNetCloseConnection(accepted);
    OrbNetServerStop(server);
    OrbNetServerDgStop(dg);
    EXPECT_EQ(g_closed.size(), 4u);
    EXPECT_TRUE(g_closed == std::vector<SOCKET>({g_given[1], g_given[2], g_given[0], g_given[3]}));
}

// A socket value above 32 bits, as a layered provider could hand out: the
// library closes that very value and the opening operation fails.
TEST_F(Record, ASocketAbove32BitsIsClosedAndTheOpeningFails) {
    if (sizeof(SOCKET) <= 4) GTEST_SKIP() << "a SOCKET is 32 bits here: every value fits the record";
    OrbNetHandle server = OrbNetServerStart(loopback(0));
    ASSERT_TRUE(present(server));
    const int port = port_of(server->socket);
    g_given.clear();

    g_offset = static_cast<SOCKET>(std::uint64_t{1} << 32);
    EXPECT_EQ(OrbNetServerStart(loopback(0)), ORBNET_FAILED);
    EXPECT_EQ(OrbNetServerDgStart(loopback(0)), ORBNET_FAILED);
    EXPECT_EQ(OrbNetConnect(loopback(port), 5), ORBNET_FAILED);
    ASSERT_EQ(g_given.size(), 3u);
    EXPECT_TRUE(g_closed == g_given) << "each closed, by its whole value";

    // A connection accepted with such a value: the wait fails and closes it.
    g_offset = 0;
    OrbNetHandle client = OrbNetConnect(loopback(port), 5);
    ASSERT_TRUE(present(client));
    g_given.clear();
    g_closed.clear();
    g_offset = static_cast<SOCKET>(std::uint64_t{1} << 32);
    EXPECT_EQ(OrbNetServerWaitForConnection(server, 5), ORBNET_FAILED);
    ASSERT_EQ(g_given.size(), 1u);
    EXPECT_TRUE(g_closed == g_given);
    g_offset = 0;
    OrbNetCloseConnection(client);
    OrbNetServerStop(server);
}

}  // namespace
