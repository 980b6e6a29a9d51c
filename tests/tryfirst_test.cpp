// What is already queued is taken without a wait: a pending connection by
// OrbNetServerWaitForConnection, a queued datagram by OrbNetDgRecv. The
// readiness waits are counted through the table of system calls; the
// results with and without something queued stay those of a wait.
#include <poll.h>

#include <chrono>
#include <thread>

#include "platform/posix/calls.h"
#include "support/support.h"

namespace orbtest {
namespace {

using orbnet::platform::sys;

int g_polls = 0;
int (*g_poll)(pollfd*, nfds_t, int) = nullptr;
int counting_poll(pollfd* fds, nfds_t count, int timeout_ms) {
    ++g_polls;
    return g_poll(fds, count, timeout_ms);
}

// Counts the waits made while it lives.
struct PollCount {
    PollCount() {
        g_polls = 0;
        g_poll = sys.poll;
        sys.poll = counting_poll;
    }
    ~PollCount() { sys.poll = g_poll; }
    int waits() const { return g_polls; }
};

bool is_handle(OrbNetHandle h) { return h != ORBNET_FAILED && h != ORBNET_TIMED_OUT && h != ORBNET_INVALID; }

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
    EXPECT_EQ(OrbNetDgRecv(endpoint.handle, buffer, 4, &from, 5), -1) << "longer than the buffer";
    EXPECT_EQ(polls.waits(), 0);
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
    later.join();
    EXPECT_EQ(polls.waits(), 1);
}

}  // namespace
}  // namespace orbtest
