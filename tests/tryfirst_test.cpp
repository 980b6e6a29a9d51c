// What is already queued is taken without a wait: a pending connection by
// OrbNetServerWaitForConnection, a queued datagram by OrbNetDgRecv. The
// readiness waits are counted through the table of system calls; the
// results with and without something queued stay those of a wait.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/posix/calls.h"
#include "support/support.h"

namespace orbtest {
namespace {

using orbnet::platform::sys;

int g_polls = 0;
int (*g_poll)(pollfd*, nfds_t, int) = nullptr;
// It has the signature of the table's poll entry so it can stand in there, and it passes the saved
// function's result on unchanged, so counting does not alter what the library sees.
int counting_poll(pollfd* fds, nfds_t count, int timeout_ms) {
    ++g_polls;
    return g_poll(fds, count, timeout_ms);
}

// Counts the waits made while it lives.
struct PollCount {
    PollCount() {
        // The real function is saved before the entry is replaced. In the other order g_poll would
        // hold counting_poll, which would then call itself without end. A second PollCount made
        // while one lives would do the same, so only one may exist at a time.
        g_polls = 0;
        g_poll = sys.poll;
        sys.poll = counting_poll;
    }
    ~PollCount() { sys.poll = g_poll; }
    int waits() const { return g_polls; }
};

bool is_handle(OrbNetHandle h) { return h != ORBNET_FAILED && h != ORBNET_TIMED_OUT && h != ORBNET_INVALID; }

// Gives the loopback traffic time to reach the receiving socket's queue; without it the first try
// could come too early and a wait would be counted.
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

TEST(TryFirst, PendingConnectionIsAcceptedWithoutAWait) {
    Listener listener;
    RawPeer client = raw_connect(listener.port);
    settle();
    PollCount polls;
    OrbNetHandle h = OrbNetServerWaitForConnection(listener.handle, 5);
    EXPECT_TRUE(is_handle(h));
    EXPECT_EQ(polls.waits(), 0);
    if (is_handle(h)) OrbNetCloseConnection(h);
}

TEST(TryFirst, AcceptWithNothingPendingWaitsItsLimit) {
    Listener listener;
    PollCount polls;
    EXPECT_EQ(OrbNetServerWaitForConnection(listener.handle, 0), ORBNET_TIMED_OUT);
    EXPECT_EQ(polls.waits(), 0) << "a limit of 0 is the one try";
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(OrbNetServerWaitForConnection(listener.handle, 1), ORBNET_TIMED_OUT);
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(polls.waits(), 1);
    // The limit is in seconds. The lower bound is 10 ms short of it, to allow for timer rounding.
    EXPECT_GE(took, std::chrono::milliseconds(990));
    EXPECT_LT(took, std::chrono::seconds(3));
}

TEST(TryFirst, QueuedDatagramIsReceivedWithoutAWait) {
    DgEndpoint endpoint;
    RawDatagram sender;
    ASSERT_TRUE(sender.send_to(endpoint.port, "abc", 3));
    ASSERT_TRUE(sender.send_to(endpoint.port, "toolong", 7));
    settle();
    PollCount polls;
    char buffer[8];
    OrbNetAddr from{};
    EXPECT_EQ(OrbNetDgRecv(endpoint.handle, buffer, sizeof buffer, &from, 5), 3);
    EXPECT_EQ(from.port, sender.port);
    // The limit passed is 4 although the array holds 8, so the 7 bytes of "toolong" do not fit.
    EXPECT_EQ(OrbNetDgRecv(endpoint.handle, buffer, 4, &from, 5), -1) << "longer than the buffer";
    EXPECT_EQ(polls.waits(), 0);
    // With a limit of 0, -2 means that nothing was queued: the failed call above removed its
    // datagram instead of leaving it for this one.
    EXPECT_EQ(OrbNetDgRecv(endpoint.handle, buffer, sizeof buffer, &from, 0), -2) << "the long one was taken";
}

TEST(TryFirst, DatagramArrivingDuringTheWaitIsReceived) {
    DgEndpoint endpoint;
    RawDatagram sender;
    PollCount polls;
    std::thread later([&] {
        settle();
        sender.send_to(endpoint.port, "late", 4);
    });
    char buffer[8];
    EXPECT_EQ(OrbNetDgRecv(endpoint.handle, buffer, sizeof buffer, nullptr, 5), 4);
    // The thread uses endpoint and sender by reference, so it must end before they are destroyed.
    later.join();
    EXPECT_EQ(polls.waits(), 1);
}

// The sender report as text, for addresses of every digit count: the
// system's answer is rewritten to name the sender given.
in_addr_t g_sender = 0;
ssize_t (*g_recvfrom)(int, void*, size_t, int, sockaddr*, socklen_t*) = nullptr;
ssize_t recvfrom_as_sender(int fd, void* buffer, size_t size, int flags, sockaddr* from, socklen_t* length) {
    ssize_t n = g_recvfrom(fd, buffer, size, flags, from, length);
    // Only the address is replaced, and only when a datagram came and the caller asked for its
    // sender. The port stays the real one, which the test compares with sender.port.
    if (n >= 0 && from) reinterpret_cast<sockaddr_in*>(from)->sin_addr.s_addr = g_sender;
    return n;
}

TEST(SenderReport, DottedTextOfEveryShape) {
    const char* const senders[] = {"0.0.0.0",       "1.2.3.4",     "10.20.30.40", "100.200.250.255",
                                   "255.255.255.255", "127.0.0.1", "9.99.199.0",  "203.0.113.7"};
    DgEndpoint endpoint;
    RawDatagram sender;
    g_recvfrom = sys.recvfrom;
    sys.recvfrom = recvfrom_as_sender;
    for (const char* text : senders) {
        SCOPED_TRACE(text);
        g_sender = ::inet_addr(text);
        ASSERT_TRUE(sender.send_to(endpoint.port, "x", 1));
        OrbNetAddr from;
        std::memset(&from, 'z', sizeof from);
        char buffer[4];
        EXPECT_EQ(OrbNetDgRecv(endpoint.handle, buffer, sizeof buffer, &from, 5), 1);
        EXPECT_STREQ(from.host, text);
        EXPECT_EQ(from.port, sender.port);
    }
    sys.recvfrom = g_recvfrom;
}

}  // namespace
}  // namespace orbtest
