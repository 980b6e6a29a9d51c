// What the library leaves in the system: the options and modes of the
// sockets its openers return, no socket after a failed opening, the
// listener's backlog, the shutdown before a close, and the address records
// it refuses. Everything here is read back from the system or seen from a
// raw peer, not taken from results.
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "support/support.h"

namespace orbtest {
namespace {

using orbtest::Clock;
using orbtest::seconds_since;

bool is_handle(OrbNetHandle h) { return h != ORBNET_FAILED && h != ORBNET_TIMED_OUT && h != ORBNET_INVALID; }

// ---- Options and modes of every opener's socket ---------------------------

enum class Want { unchecked, on, off };

// One opener and the state its socket must be in. The endpoint (and what it
// needs around it) lives in the holder; socket is the one to look at.
struct Opened {
    std::shared_ptr<void> holder;
    platform::Socket socket = platform::kNoSocket;
};

struct OpenerCase {
    const char* name;
    std::function<Opened()> open;
    Want keepalive;
    int buffers;  // both sizes as set; 0: not the library's to set
    Want nonblocking;
    Want nodelay;  // not promised yet on any opener
};

constexpr int kBuffers = 32768;

Opened connected() {
    auto pair = std::make_shared<Pair>();
    return {pair, is_handle(pair->client) ? pair->client->socket : platform::kNoSocket};
}

Opened accepted() {
    auto pair = std::make_shared<Pair>();
    return {pair, is_handle(pair->server) ? pair->server->socket : platform::kNoSocket};
}

Opened listening() {
    auto listener = std::make_shared<Listener>();
    return {listener, is_handle(listener->handle) ? listener->handle->socket : platform::kNoSocket};
}

Opened datagram() {
    auto endpoint = std::make_shared<DgEndpoint>();
    return {endpoint, is_handle(endpoint->handle) ? endpoint->handle->socket : platform::kNoSocket};
}

// GoogleTest prints parameters it is given; the name says it all.
void PrintTo(const OpenerCase& c, std::ostream* os) { *os << c.name; }

const OpenerCase kOpeners[] = {
    {"OrbNetConnect", connected, Want::on, kBuffers, Want::off, Want::unchecked},
    {"OrbNetServerWaitForConnection", accepted, Want::on, kBuffers, Want::off, Want::unchecked},
    {"OrbNetServerStart", listening, Want::unchecked, 0, Want::on, Want::unchecked},
    {"OrbNetServerDgStart", datagram, Want::unchecked, 0, Want::unchecked, Want::unchecked},
};

void expect_flag(const char* what, Want want, const std::optional<bool>& got) {
    if (want == Want::unchecked) return;
    ASSERT_TRUE(got.has_value()) << what << " cannot be read back";
    EXPECT_EQ(*got, want == Want::on) << what;
}

// A stream socket in blocking mode holds a receive for its time limit; a
// non-blocking one answers at once. Seen from behaviour, as Windows has no
// read-back of the mode.
void expect_blocking_by_behaviour(platform::Socket s, bool blocking) {
    constexpr int kLimitSeconds = 1;
    platform::set_recv_timeout(s, kLimitSeconds);
    char byte;
    platform::Outcome how;
    const auto start = Clock::now();
    // No wait before the receive (a limit of 0 here): the socket alone decides.
    platform::TransferLimit socket_alone{0, true};
    EXPECT_EQ(platform::recv_some(s, &byte, 1, socket_alone, &how), -1);
    EXPECT_EQ(how, platform::Outcome::timed_out);
    const double took = seconds_since(start);
    if (blocking) {
        EXPECT_GE(took, 0.8) << "a receive on a blocking socket waits for its limit";
        EXPECT_LT(took, 5.0);
    } else {
        EXPECT_LT(took, kLimitSeconds) << "a receive on a non-blocking socket answers before the socket's limit";
    }
    platform::set_recv_timeout(s, 0);
}

// A non-blocking listener answers an accept with nothing pending at once. A
// blocking one would hold it: a client connects after 5 seconds to end it,
// and the accept then takes that client.
void expect_listener_nonblocking_by_behaviour(platform::Socket listener) {
    const int port = local_port(listener);
    std::atomic<bool> returned{false};
    std::atomic<bool> rescued{false};
    std::thread rescue([port, &returned, &rescued] {
        const auto start = Clock::now();
        while (!returned && seconds_since(start) < 5.0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!returned) {
            rescued = true;
            RawPeer late = raw_connect(port);
        }
    });
    OrbNetSockAddr peer{};
    platform::Outcome how;
    platform::Socket s = platform::accept_pending(listener, &peer, &how);
    returned = true;
    rescue.join();
    EXPECT_FALSE(rescued) << "the accept waited for a client: the listener is blocking";
    EXPECT_EQ(s, platform::kNoSocket);
    EXPECT_EQ(how, platform::Outcome::would_block);
    if (s != platform::kNoSocket) platform::close_socket(s);
}

class Opener : public ::testing::TestWithParam<OpenerCase> {};

TEST_P(Opener, LeavesItsSocketAsPromised) {
    {
        const OpenerCase& c = GetParam();
        Opened opened = c.open();
        ASSERT_NE(opened.socket, platform::kNoSocket);
        const SocketState st = socket_state(opened.socket);

        expect_flag("keep-alive", c.keepalive, st.keepalive);
        if (c.buffers) {
            ASSERT_TRUE(st.recv_buffer && st.send_buffer);
            EXPECT_EQ(*st.recv_buffer, c.buffers) << "receive buffer";
            EXPECT_EQ(*st.send_buffer, c.buffers) << "send buffer";
        }
        // No socket of the library's leaks into a process the host starts.
        expect_flag("inheritable", Want::off, st.inheritable);
        if (st.nonblocking) expect_flag("non-blocking", c.nonblocking, st.nonblocking);
        expect_flag("TCP_NODELAY", c.nodelay, st.nodelay);

        if (c.nonblocking == Want::on) {
            expect_listener_nonblocking_by_behaviour(opened.socket);
        } else if (c.nonblocking == Want::off) {
            expect_blocking_by_behaviour(opened.socket, true);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(SocketState, Opener, ::testing::ValuesIn(kOpeners),
                         [](const ::testing::TestParamInfo<OpenerCase>& param) { return std::string(param.param.name); });

// ---- The listening backlog -------------------------------------------------

constexpr int kBacklog = 5;

// Connections the system completes for a listener that accepts none, from
// raw non-blocking attempts, counted after a bounded wait.
struct Attempts {
    std::vector<platform::Socket> sockets;
    ~Attempts() {
        for (platform::Socket s : sockets) platform::close_socket(s);
    }
    int completed() const {
        int n = 0;
        for (platform::Socket s : sockets) {
            if (platform::wait_writable(s, 0) == platform::Ready::yes && platform::connect_succeeded(s)) ++n;
        }
        return n;
    }
};

TEST(Backlog, FiveConnectionsQueueBeforeTheFirstAccept) {
    Listener listener;
    ASSERT_TRUE(is_handle(listener.handle));
    constexpr int kAttempts = 4 * kBacklog;
    Attempts attempts;
    for (int i = 0; i < kAttempts; ++i) {
        platform::Socket s = platform::open_stream();
        ASSERT_NE(s, platform::kNoSocket);
        attempts.sockets.push_back(s);
        ASSERT_TRUE(platform::set_nonblocking(s, true));
        ASSERT_NE(platform::connect_start(s, sockaddr_of("127.0.0.1", listener.port)), platform::Outcome::failed);
    }
    // Handshakes over loopback take microseconds; the attempts beyond the
    // queue would only complete after a SYN retransmission (a second or more).
    int completed = 0;
    const auto start = Clock::now();
    while (seconds_since(start) < 0.5) {
        completed = attempts.completed();
        if (completed == kAttempts) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    completed = attempts.completed();
    const int expected = connections_queued_for(kBacklog);
    if (expected == 0) GTEST_SKIP() << "this system's queue length for a backlog is not known; it queued " << completed;
    EXPECT_EQ(completed, expected) << "connections completed before the first accept";

    // The queued ones are there for the accepts.
    for (int i = 0; i < completed; ++i) {
        OrbNetHandle h = OrbNetServerWaitForConnection(listener.handle, 5);
        EXPECT_TRUE(is_handle(h));
        if (is_handle(h)) OrbNetCloseConnection(h);
    }
}

// ---- Closing a connection -------------------------------------------------

// The end of the stream reaches the peer through the shutdown alone: a
// second descriptor of the socket keeps it open past the close.
TEST(Close, ShutsBothDirectionsDownBeforeClosing) {
    RawPeerPair pair;
    ASSERT_TRUE(is_handle(pair.client));
    ASSERT_NE(pair.peer.sock, platform::kNoSocket);
    const platform::Socket dup = duplicate_socket(pair.client->socket);
    if (dup == platform::kNoSocket) GTEST_SKIP() << "no second handle of a socket can be had here";
    OrbNetCloseConnection(pair.client);
    pair.client = nullptr;

    // The peer sees the end of the stream.
    char byte;
    platform::Outcome how;
    platform::TransferLimit limit{2};
    EXPECT_EQ(platform::recv_some(pair.peer.sock, &byte, 1, limit, &how), 0) << "the peer did not see the end";

    // Neither direction is left on the socket that lives on: a receive ends
    // without waiting for its limit (one that waited would end timed out)
    // and a send fails.
    platform::set_recv_timeout(dup, 2);
    platform::TransferLimit socket_alone{0, true};
    long n = platform::recv_some(dup, &byte, 1, socket_alone, &how);  // the socket alone answers
    EXPECT_TRUE(n == 0 || (n < 0 && how == platform::Outcome::failed))
        << n << ": the receiving direction is still open";
    EXPECT_EQ(platform::send_some(dup, "x", 1, socket_alone, &how), -1) << "the sending direction is still open";
    close_duplicate(dup);
}

// ---- Failed openers -------------------------------------------------------

// Every failure path of the opening operations, stream and datagram,
// leaves no socket behind: the descriptor count is the same around each.
struct OpenerFailure {
    const char* name;
    std::function<bool()> fails;  // true when the call gave its failure result
};

bool failed(OrbNetHandle h) {
    if (h == ORBNET_FAILED) return true;
    if (h != ORBNET_TIMED_OUT) OrbNetCloseConnection(h);  // not a failure: close what came back
    return false;
}

TEST(Openers, FailuresLeaveNoSocketOpen) {
    orbtest::Listener l;
    orbtest::DgEndpoint dg;
    orbtest::Pair pair;
    ASSERT_NE(l.handle, nullptr);
    ASSERT_NE(dg.handle, nullptr);
    ASSERT_NE(pair.server, nullptr);
    ASSERT_NE(pair.server, ORBNET_TIMED_OUT);
    const int closed = orbtest::closed_port();
    OrbNetAddr unterminated;
    std::memset(unterminated.host, '1', sizeof unterminated.host);
    unterminated.port = 1;

    const std::vector<OpenerFailure> cases = {
        {"connect refused", [&] { return failed(OrbNetConnect(addr("127.0.0.1", closed), 2)); }},
        {"connect to a name that does not resolve",
         [&] { return failed(OrbNetConnect(addr("no-such-host.invalid", 1), 2)); }},
        {"connect to 255.255.255.255", [&] { return failed(OrbNetConnect(addr("255.255.255.255", 1), 2)); }},
        {"connect with an unterminated host", [&] { return failed(OrbNetConnect(unterminated, 2)); }},
        {"connect with a negative limit", [&] { return failed(OrbNetConnect(addr("127.0.0.1", closed), -1)); }},
        {"listen on a port held", [&] { return failed(OrbNetServerStart(addr("127.0.0.1", l.port))); }},
        {"listen on a name without an address", [&] { return failed(OrbNetServerStart(addr("1.2.3.4x", 0))); }},
        {"listen with an unterminated host", [&] { return failed(OrbNetServerStart(unterminated)); }},
        {"accept with nothing pending",
         [&] { return OrbNetServerWaitForConnection(l.handle, 0) == ORBNET_TIMED_OUT; }},
        {"accept with a negative limit", [&] { return failed(OrbNetServerWaitForConnection(l.handle, -1)); }},
        // Readable, but not a listener: the accept itself fails.
        {"accept on a connection with data waiting",
         [&] {
             OrbNetSend(pair.server, "x", 1, 1);
             return failed(OrbNetServerWaitForConnection(pair.client, 1));
         }},
        {"accept on a datagram endpoint with a datagram waiting",
         [&] {
             OrbNetDgSend(addr("127.0.0.1", dg.port), "x", 1);
             return failed(OrbNetServerWaitForConnection(dg.handle, 1));
         }},
        {"datagram start on a port held", [&] { return failed(OrbNetServerDgStart(addr("127.0.0.1", dg.port))); }},
        {"datagram start on a name that does not resolve",
         [&] { return failed(OrbNetServerDgStart(addr("no-such-host.invalid", 0))); }},
        {"datagram start with an unterminated host", [&] { return failed(OrbNetServerDgStart(unterminated)); }},
        {"datagram send to a name that does not resolve",
         [&] { return OrbNetDgSend(addr("no-such-host.invalid", 1), "x", 1) == -1; }},
        {"datagram send to 255.255.255.255", [&] { return OrbNetDgSend(addr("255.255.255.255", 1), "x", 1) == -1; }},
        {"datagram send with an unterminated host", [&] { return OrbNetDgSend(unterminated, "x", 1) == -1; }},
        {"datagram send of null data", [&] { return OrbNetDgSend(addr("127.0.0.1", dg.port), nullptr, 4) == -1; }},
        {"datagram send of a negative length", [&] { return OrbNetDgSend(addr("127.0.0.1", dg.port), "x", -1) == -1; }},
#ifndef _WIN32
        // With the socket layer stopped no opener gets a socket at all. (On
        // Windows the start count is the process's: the test's own raw
        // peers hold a start of theirs, so the layer cannot be stopped here.)
        {"every opener while the socket layer is stopped",
         [&] {
             const int stopped = OrbNetDone();
             const bool all = failed(OrbNetConnect(addr("127.0.0.1", l.port), 1)) &&
                              failed(OrbNetServerStart(addr("127.0.0.1", 0))) &&
                              failed(OrbNetServerDgStart(addr("127.0.0.1", 0))) &&
                              OrbNetDgSend(addr("127.0.0.1", dg.port), "x", 1) == -1;
             if (stopped == 0) OrbNetInit();  // back to the count the suite started with
             return stopped == 0 && all;
         }},
#endif
    };
    for (const OpenerFailure& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = orbtest::open_handle_count();
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(c.fails());
        EXPECT_EQ(orbtest::open_handle_count(), before);
    }
}

// ---- Address records without a NUL ------------------------------------------

// A host field without a NUL in its 1024 bytes is refused, not read past.
TEST(Openers, UnterminatedHostFieldIsRefused) {
    OrbNetAddr a;
    std::memset(a.host, '1', sizeof a.host);
    a.port = 1;
    EXPECT_EQ(OrbNetConnect(a, 1), nullptr);
    EXPECT_EQ(OrbNetServerStart(a), nullptr);
}

// A host field of 1024 characters with no NUL, followed by a port whose
// bytes go on with the text: "0...0177000000" and "01" make 017700000001,
// 127.0.0.1 in octal, and the port is 0x3130 (12592). Read past its end,
// the record would name a usable address and port.
constexpr int kRunOnPort = 0x3130;

OrbNetAddr record_that_runs_on() {
    OrbNetAddr a;
    const char digits[] = "177000000";
    std::memset(a.host, '0', sizeof a.host);
    std::memcpy(a.host + sizeof a.host - (sizeof digits - 1), digits, sizeof digits - 1);
    a.port = kRunOnPort;  // the bytes '0', '1', then NULs
    return a;
}

TEST(Openers, UnterminatedHostFieldIsRefusedWhateverFollows) {
    const OrbNetAddr a = record_that_runs_on();
    const int before = open_handle_count();
    {
        // Something to reach at that address, so that only the field's
        // check stands between the records and success.
        Attempts target;
        platform::Socket s = platform::open_stream();
        ASSERT_NE(s, platform::kNoSocket);
        target.sockets.push_back(s);
        RawDatagram receiver("127.0.0.1", kRunOnPort);
        if (!platform::bind_to(s, sockaddr_of("127.0.0.1", kRunOnPort)) || !platform::listen_on(s, 5) ||
            receiver.sock == platform::kNoSocket) {
            GTEST_SKIP() << "port " << kRunOnPort << " is taken";
        }
        OrbNetHandle h = OrbNetConnect(a, 2);
        EXPECT_EQ(h, nullptr) << "OrbNetConnect";
        if (is_handle(h)) OrbNetCloseConnection(h);
        EXPECT_EQ(OrbNetDgSend(a, "x", 1), -1) << "OrbNetDgSend";

        EXPECT_EQ(platform::wait_readable(s, 0), platform::Ready::timed_out) << "a connection arrived";
        char buffer[4];
        EXPECT_EQ(receiver.receive(buffer, sizeof buffer, 0), -1) << "a datagram arrived";
    }
    // The port is free again: listening or binding there would work.
    OrbNetHandle h = OrbNetServerStart(a);
    EXPECT_EQ(h, nullptr) << "OrbNetServerStart";
    if (is_handle(h)) OrbNetServerStop(h);
    h = OrbNetServerDgStart(a);
    EXPECT_EQ(h, nullptr) << "OrbNetServerDgStart";
    if (is_handle(h)) OrbNetServerDgStop(h);
    EXPECT_EQ(open_handle_count(), before);
}

}  // namespace
}  // namespace orbtest
