// Answers of the system that differ between the platforms, scripted through
// the table of system calls where the test cannot make the system give them:
// the platform layer turns each into the one result callers see on both.
#include <chrono>
#include <cstring>
#include <functional>
#include <utility>

#ifdef _WIN32
#include "platform/win/calls.h"
#else
#include <cerrno>

#include "platform/posix/calls.h"
#endif
#include "support/seam.h"
#include "support/support.h"

namespace orbtest {
namespace {

using seam::Answer;
using Clock = std::chrono::steady_clock;

bool is_handle(OrbNetHandle h) { return h != ORBNET_FAILED && h != ORBNET_TIMED_OUT && h != ORBNET_INVALID; }

// One use of an export, returning its result, with the answer scripted only
// around the export's own calls; afterwards the endpoint must still work.
struct Use {
    const char* name;
    std::function<void(Answer, int expected)> run;
};

// A receive on a connection whose system call gives the answer.
void stream_receive(Answer answer, int expected) {
    RawPeerPair pair;
    ASSERT_TRUE(is_handle(pair.client));
    // A byte is waiting, so a wait before the receive (Windows makes one)
    // ends at once and the receive call itself gives the answer.
    ASSERT_TRUE(pair.peer.send_all("z", 1));
    char buffer[16];
    seam::script(answer);
    const auto start = Clock::now();
    const int n = OrbNetRecv(pair.client, buffer, sizeof buffer, 5);
    seam::script(Answer::none);
    EXPECT_EQ(n, expected);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0);
    // The same connection, unscripted, still carries its bytes, the one
    // that waited through the scripted answer first.
    ASSERT_TRUE(pair.peer.send_all("abc", 3));
    EXPECT_EQ(OrbNetRecvBuffer(pair.client, buffer, 4, 5), 4);
    EXPECT_EQ(std::string(buffer, 4), "zabc");
}

// A datagram longer than the buffer arrives: the receive fails and the
// datagram is gone, while the next one arrives whole.
void datagram_receive(Answer answer, int expected) {
    DgEndpoint endpoint;
    ASSERT_TRUE(is_handle(endpoint.handle));
    RawDatagram sender;
    char big[100];
    std::memset(big, 'b', sizeof big);
    ASSERT_TRUE(sender.send_to(endpoint.port, big, sizeof big));
    char buffer[16];
    OrbNetAddr from = addr("untouched", 0);
    seam::script(answer);
    const int n = OrbNetDgRecv(endpoint.handle, buffer, sizeof buffer, &from, 5);
    seam::script(Answer::none);
    EXPECT_EQ(n, expected);
    EXPECT_STREQ(from.host, "untouched") << "no sender report after a failed receive";
    EXPECT_EQ(OrbNetDgRecv(endpoint.handle, buffer, sizeof buffer, nullptr, 0), -2) << "the datagram was kept";
    ASSERT_TRUE(sender.send_to(endpoint.port, "small", 5));
    EXPECT_EQ(OrbNetDgRecv(endpoint.handle, buffer, sizeof buffer, nullptr, 5), 5);
}

// A connection attempt that the system refuses after it went under way:
// reported as a failure at once, not as a time-out after the limit.
void connect_attempt(Answer answer, int expected) {
    const int before = open_handle_count();
    seam::script(answer);
    const auto start = Clock::now();
    OrbNetHandle h = OrbNetConnect(addr("127.0.0.1", closed_port()), 5);
    seam::script(Answer::none);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(h == ORBNET_FAILED ? 0 : h == ORBNET_TIMED_OUT ? -1 : 1, expected);
    if (is_handle(h)) OrbNetCloseConnection(h);
    EXPECT_LT(took, 2.0) << "the refusal was not seen";
    EXPECT_EQ(open_handle_count(), before);
    // Connecting still works.
    Pair pair;
    EXPECT_TRUE(is_handle(pair.client) && is_handle(pair.server));
}

const Use kStreamReceive{"OrbNetRecv", stream_receive};
const Use kDatagramReceive{"OrbNetDgRecv", datagram_receive};
const Use kConnect{"OrbNetConnect", connect_attempt};

const struct {
    const char* name;
    Answer answer;
    const Use* use;
    int expected;  // for OrbNetConnect: 0 failed, -1 timed out, 1 connected
} kAnswers[] = {
    {"receive time limit passed (WSAETIMEDOUT, EAGAIN)", Answer::recv_timed_out, &kStreamReceive, -2},
    {"receive would block (WSAEWOULDBLOCK, EWOULDBLOCK)", Answer::recv_would_block, &kStreamReceive, -2},
    {"receive on a reset connection", Answer::recv_reset, &kStreamReceive, -1},
    {"datagram longer than the buffer (WSAEMSGSIZE, MSG_TRUNC)", Answer::datagram_too_long, &kDatagramReceive, -1},
    {"refused connect (exception set, POLLERR|POLLHUP)", Answer::connect_refused, &kConnect, 0},
};

TEST(PlatformAnswers, EachBecomesTheResultBothPlatformsGive) {
    for (const auto& a : kAnswers) {
        SCOPED_TRACE(std::string(a.name) + " in " + a.use->name);
        a.use->run(a.answer, a.expected);
    }
}

// ---- Accepts that find the connection gone --------------------------------

// The accept entry answers its next call with an error code, then the
// system's answers follow again.
int g_accept_error = 0;
using platform::sys;

#ifdef _WIN32
decltype(sys.accept) g_system_accept = nullptr;
SOCKET accept_failing_once(SOCKET s, sockaddr* a, int* n) {
    if (const int code = std::exchange(g_accept_error, 0)) {
        ::WSASetLastError(code);
        return INVALID_SOCKET;
    }
    return g_system_accept(s, a, n);
}
void answer_accepts(bool scripted) {
    if (scripted) g_system_accept = std::exchange(sys.accept, accept_failing_once);
    else sys.accept = g_system_accept;
}
#else
decltype(sys.accept4) g_system_accept = nullptr;
int accept_failing_once(int s, sockaddr* a, socklen_t* n, int flags) {
    if (const int code = std::exchange(g_accept_error, 0)) {
        errno = code;
        return -1;
    }
    return g_system_accept(s, a, n, flags);
}
void answer_accepts(bool scripted) {
    if (scripted) g_system_accept = std::exchange(sys.accept4, accept_failing_once);
    else sys.accept4 = g_system_accept;
}
#endif

#define ORBTEST_CODE(name) #name, name
const struct {
    const char* name;
    int code;
    bool vanished;  // the connection is gone: the wait goes on
} kAcceptErrors[] = {
#ifdef _WIN32
    {ORBTEST_CODE(WSAECONNRESET), true},
    {ORBTEST_CODE(WSAENOTCONN), true},  // wine, for a connection reset before the accept
    {ORBTEST_CODE(WSAECONNABORTED), true},
    {ORBTEST_CODE(WSAEWOULDBLOCK), true},
    {ORBTEST_CODE(WSAENETDOWN), false},
    {ORBTEST_CODE(WSAEMFILE), false},
    {ORBTEST_CODE(WSAENOBUFS), false},
#else
    {ORBTEST_CODE(ECONNABORTED), true},
    {ORBTEST_CODE(EPROTO), true},
    {ORBTEST_CODE(EAGAIN), true},
    {ORBTEST_CODE(EMFILE), false},
    {ORBTEST_CODE(ENOBUFS), false},
    {ORBTEST_CODE(EIO), false},
#endif
};
#undef ORBTEST_CODE

// The connection the accept first answers for is gone; the one behind it
// is taken, and it is the client's: its bytes arrive. Any other error
// fails the wait at once, and the connection stays queued.
TEST(PlatformAnswers, AcceptOfAConnectionThatVanishedWaitsOn) {
    for (const auto& c : kAcceptErrors) {
        SCOPED_TRACE(c.name);
        Listener listener;
        ASSERT_TRUE(is_handle(listener.handle));
        RawPeer client = raw_connect(listener.port);
        ASSERT_NE(client.sock, platform::kNoSocket);
        g_accept_error = c.code;
        answer_accepts(true);
        OrbNetHandle h = OrbNetServerWaitForConnection(listener.handle, 5);
        answer_accepts(false);
        EXPECT_EQ(g_accept_error, 0) << "the accept was not asked";
        g_accept_error = 0;
        if (!c.vanished) {
            EXPECT_EQ(h, ORBNET_FAILED);
            h = OrbNetServerWaitForConnection(listener.handle, 5);
        }
        ASSERT_TRUE(is_handle(h));
        EXPECT_EQ(OrbNetSend(h, "abc", 3, 5), 3);
        char buffer[3];
        EXPECT_TRUE(client.recv_all(buffer, 3, 5));
        OrbNetCloseConnection(h);
    }
}

}  // namespace
}  // namespace orbtest
