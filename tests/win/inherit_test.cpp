// Sockets are never inheritable, from the moment they exist: a process the
// host starts on another thread at any time gets none of them. Run with the
// library's code linked in, so the library's own later correction
// (SetHandleInformation) can be taken away to see what creation alone gives.
#include "platform/win/calls.h"
#include "support/support.h"

namespace {

namespace platform = orbnet::platform;
using orbtest::addr;

bool inheritable(platform::Socket s) {
    DWORD flags = 0;
    EXPECT_TRUE(::GetHandleInformation(reinterpret_cast<HANDLE>(static_cast<SOCKET>(s)), &flags));
    return (flags & HANDLE_FLAG_INHERIT) != 0;
}

BOOL no_change(HANDLE, DWORD, DWORD) { return TRUE; }

// The table entry replaced for the object's life.
template <class Fn>
struct Replaced {
    Fn& entry;
    Fn saved;
    Replaced(Fn& e, Fn with) : entry(e), saved(e) { entry = with; }
    ~Replaced() { entry = saved; }
    Replaced(const Replaced&) = delete;
    Replaced& operator=(const Replaced&) = delete;
};

TEST(Inheritance, NewSocketsAreNotInheritableFromTheStart) {
    Replaced<decltype(platform::sys.SetHandleInformation)> later(platform::sys.SetHandleInformation, no_change);
    OrbNetHandle server = OrbNetServerStart(addr("127.0.0.1", 0));
    ASSERT_NE(server, nullptr);
    OrbNetHandle client = OrbNetConnect(addr("127.0.0.1", orbtest::local_port(server)), 5);
    ASSERT_TRUE(client && client != ORBNET_TIMED_OUT);
    OrbNetHandle dg = OrbNetServerDgStart(addr("127.0.0.1", 0));
    ASSERT_NE(dg, nullptr);
    EXPECT_FALSE(inheritable(server->socket)) << "listener";
    EXPECT_FALSE(inheritable(client->socket)) << "connected";
    EXPECT_FALSE(inheritable(dg->socket)) << "datagram";
    OrbNetServerDgStop(dg);
    OrbNetCloseConnection(client);
    OrbNetServerStop(server);
}

TEST(Inheritance, AcceptedSocketsAreNotInheritableWhenHandedOut) {
    orbtest::Pair pair;
    ASSERT_TRUE(pair.server && pair.server != ORBNET_TIMED_OUT);
    EXPECT_FALSE(inheritable(pair.server->socket));
}

// A system or a layered provider that refuses the flag, under any of the
// codes seen for it: the socket is made without it and changed at once.
SOCKET (*g_real_wsasocket)(int, int, int, WSAPROTOCOL_INFOW*, GROUP, DWORD);
int g_refused = 0;
int g_refusal = 0;

SOCKET refuse_the_flag(int f, int t, int p, WSAPROTOCOL_INFOW* i, GROUP g, DWORD flags) {
    if (flags & WSA_FLAG_NO_HANDLE_INHERIT) {
        ++g_refused;
        ::WSASetLastError(g_refusal);
        return INVALID_SOCKET;
    }
    return g_real_wsasocket(f, t, p, i, g, flags);
}

TEST(Inheritance, WhereTheFlagIsRefusedTheSocketIsChangedAtOnce) {
    g_real_wsasocket = platform::sys.WSASocketW;
    Replaced<decltype(platform::sys.WSASocketW)> older(platform::sys.WSASocketW, refuse_the_flag);
    for (int refusal : {WSAEINVAL, WSAEPROTOTYPE}) {
        SCOPED_TRACE(refusal);
        g_refusal = refusal;
        g_refused = 0;
        OrbNetHandle server = OrbNetServerStart(addr("127.0.0.1", 0));
        ASSERT_NE(server, nullptr);
        EXPECT_EQ(g_refused, 1);
        EXPECT_FALSE(inheritable(server->socket));
        OrbNetServerStop(server);
    }
}

}  // namespace
