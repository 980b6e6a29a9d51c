// Transfers with a time limit on Windows: a receive's limit runs out in a
// wait for data, never inside the receive call (after a receive that timed
// out, Windows leaves the socket's state unknown); a whole-buffer send waits
// for room or the connection's end before each call, and each call takes
// no more than that room, so a reset is seen in the wait at once (a
// blocking send under wine can miss one). Seen through the table of system
// calls: the receive and send calls are counted.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/calls.h"
#include "support/support.h"

namespace {

using orbtest::seconds_since;

using orbnet::platform::sys;

int g_recv_calls = 0;
int (*g_real_recv)(SOCKET, char*, int, int) = nullptr;

int counting_recv(SOCKET s, char* buffer, int size, int flags) {
    ++g_recv_calls;
    return g_real_recv(s, buffer, size, flags);
}

// Counts this program's receive calls while it lives; the peer below sends
// only, so every count is the library's.
class CountedRecv : public ::testing::Test {
protected:
    void SetUp() override {
        g_real_recv = sys.recv;
        sys.recv = counting_recv;
        g_recv_calls = 0;
    }
    void TearDown() override { sys.recv = g_real_recv; }
};

DWORD receive_option_ms(OrbNetHandle h) {
    DWORD ms = 0;
    int len = sizeof ms;
    ::getsockopt(static_cast<SOCKET>(h->socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&ms), &len);
    return ms;
}

struct Case {
    const char* name;
    int sent_first;  // bytes the peer sends before the limit runs out
    int calls;       // receive calls made meanwhile: only for data that is there
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class TimedOutReceive : public CountedRecv, public ::testing::WithParamInterface<Case> {};

TEST_P(TimedOutReceive, EndsInTheWaitAndLeavesTheStreamUsable) {
    const Case c = GetParam();
    orbtest::RawPeerPair pair;
    ASSERT_NE(pair.peer.sock, orbnet::platform::kNoSocket);
    const char bytes[4] = {'a', 'b', 'c', 'd'};
    if (c.sent_first > 0) {
        ASSERT_TRUE(pair.peer.send_all(bytes, static_cast<std::size_t>(c.sent_first)));
    }

    char got[4] = {};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OrbNetRecvBuffer(pair.client, got, 4, 1), -2);
    EXPECT_GE(seconds_since(start), 0.5);
    EXPECT_LT(seconds_since(start), 30.0);
    EXPECT_EQ(g_recv_calls, c.calls) << "a receive call was left to time out";
    // The time-out option is still set, a backstop for data another thread
    // takes between the wait and the call.
    EXPECT_EQ(receive_option_ms(pair.client), 1000u);

    // Nothing was lost or left half-read: the rest arrives in order.
    ASSERT_TRUE(pair.peer.send_all(bytes + c.sent_first, static_cast<std::size_t>(4 - c.sent_first)));
    char rest[4] = {};
    EXPECT_EQ(OrbNetRecvBuffer(pair.client, rest, static_cast<unsigned>(4 - c.sent_first), 5), 4 - c.sent_first);
    EXPECT_EQ(std::string(got, static_cast<std::size_t>(c.sent_first)) +
                  std::string(rest, static_cast<std::size_t>(4 - c.sent_first)),
              "abcd");
}

INSTANTIATE_TEST_SUITE_P(Table, TimedOutReceive,
                         ::testing::Values(Case{"NothingArrives", 0, 0}, Case{"PartArrives", 2, 1}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST_F(CountedRecv, SingleReceiveTimesOutInTheWait) {
    orbtest::RawPeerPair pair;
    ASSERT_NE(pair.peer.sock, orbnet::platform::kNoSocket);
    char byte;
    EXPECT_EQ(OrbNetRecv(pair.client, &byte, 1, 1), -2);
    EXPECT_EQ(g_recv_calls, 0);
    ASSERT_TRUE(pair.peer.send_all("z", 1));
    EXPECT_EQ(OrbNetRecv(pair.client, &byte, 1, 5), 1);
    EXPECT_EQ(byte, 'z');
}

// Without a limit nothing waits first: the receive call blocks as the
// caller asked.
TEST_F(CountedRecv, NoLimitReceivesAtOnce) {
    orbtest::RawPeerPair pair;
    ASSERT_NE(pair.peer.sock, orbnet::platform::kNoSocket);
    ASSERT_TRUE(pair.peer.send_all("z", 1));
    char byte;
    EXPECT_EQ(OrbNetRecv(pair.client, &byte, 1, 0), 1);
    EXPECT_EQ(g_recv_calls, 1);
}

// ---- Whole-buffer sends ------------------------------------------------------

struct SendCall {
    int size;
    bool was_ready;  // writable, readable or in error as the call began
    int error;       // WSAGetLastError of a failed call, else 0
};
std::vector<SendCall> g_sends;
int (*g_real_send)(SOCKET, const char*, int, int) = nullptr;

bool ready_now(SOCKET s) {
    fd_set reads, writes, errors;
    FD_ZERO(&reads);
    FD_ZERO(&writes);
    FD_ZERO(&errors);
    FD_SET(s, &reads);
    FD_SET(s, &writes);
    FD_SET(s, &errors);
    timeval none{0, 0};
    return ::select(0, &reads, &writes, &errors, &none) > 0;
}

int watching_send(SOCKET s, const char* data, int size, int flags) {
    const bool ready = ready_now(s);
    const int n = g_real_send(s, data, size, flags);
    g_sends.push_back(SendCall{size, ready, n == SOCKET_ERROR ? ::WSAGetLastError() : 0});
    if (n == SOCKET_ERROR) ::WSASetLastError(g_sends.back().error);
    return n;
}

// The sending thread's calls are watched; the peers here only receive.
class WatchedSend : public ::testing::Test {
protected:
    void SetUp() override {
        g_real_send = sys.send;
        sys.send = watching_send;
        g_sends.clear();
    }
    void TearDown() override { sys.send = g_real_send; }
};

constexpr int kHalfTheSendBuffer = 16384;

TEST_F(WatchedSend, EveryCallFollowsAWaitAndTakesHalfTheBuffer) {
    orbtest::RawPeerPair pair;
    ASSERT_NE(pair.peer.sock, orbnet::platform::kNoSocket);
    const auto data = orbtest::pattern(300000, 4);
    std::vector<char> got(data.size());
    bool received = false;
    std::thread reader([&] { received = pair.peer.recv_all(got.data(), got.size(), 20); });
    EXPECT_EQ(OrbNetSendBuffer(pair.client, data.data(), static_cast<unsigned>(data.size()), 10), 300000);
    reader.join();
    ASSERT_TRUE(received);
    EXPECT_TRUE(got == data);
    ASSERT_FALSE(g_sends.empty());
    for (const SendCall& c : g_sends) {
        EXPECT_TRUE(c.was_ready) << "a send call began before the wait found room";
        EXPECT_LE(c.size, kHalfTheSendBuffer);
    }
}

// What the peer does before it stops reading: nothing, or send bytes that
// the sending side leaves unread, which make its socket readable all the
// while it waits for room.
struct Peer {
    const char* name;
    int sent_first;
};
const Peer kPeers[] = {{"SentNothing", 0}, {"SentDataFirst", 100}};
void PrintTo(const Peer& p, std::ostream* os) { *os << p.name; }

class WatchedSendTo : public WatchedSend, public ::testing::WithParamInterface<Peer> {
protected:
    // The peer's bytes are in before the send begins.
    void peer_sends_first(orbtest::RawPeerPair& pair) {
        const int n = GetParam().sent_first;
        if (n == 0) return;
        const auto bytes = orbtest::pattern(static_cast<std::size_t>(n), 7);
        ASSERT_TRUE(pair.peer.send_all(bytes.data(), bytes.size()));
        ASSERT_EQ(orbnet::platform::wait_readable(pair.client->socket, 5000), orbnet::platform::Ready::yes);
    }
};

// A peer that takes nothing: the limit runs out in the wait, and no send
// call is left to time out, also while the peer's bytes wait unread.
TEST_P(WatchedSendTo, ALimitRunsOutInTheWait) {
    orbtest::RawPeerPair pair;
    ASSERT_NE(pair.peer.sock, orbnet::platform::kNoSocket);
    peer_sends_first(pair);
    const auto data = orbtest::pattern(8 << 20, 5);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OrbNetSendBuffer(pair.client, data.data(), static_cast<unsigned>(data.size()), 1), -2);
    EXPECT_GE(seconds_since(start), 0.5);
    EXPECT_LT(seconds_since(start), 30.0);
    ASSERT_FALSE(g_sends.empty());
    for (const SendCall& c : g_sends) EXPECT_EQ(c.error, 0) << "a send call timed out";
}

// A peer that takes nothing and then resets the connection: -1, long
// before the limit.
TEST_P(WatchedSendTo, AResetEndsTheSendAtOnce) {
    orbtest::RawPeerPair pair;
    ASSERT_NE(pair.peer.sock, orbnet::platform::kNoSocket);
    peer_sends_first(pair);
    const auto data = orbtest::pattern(8 << 20, 6);
    std::thread resetter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        orbtest::reset_on_close(pair.peer.sock);
        pair.peer.close();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(OrbNetSendBuffer(pair.client, data.data(), static_cast<unsigned>(data.size()), 60), -1);
    EXPECT_LT(seconds_since(start), 60.0) << "the send waited out its limit";
    resetter.join();
}

INSTANTIATE_TEST_SUITE_P(Table, WatchedSendTo, ::testing::ValuesIn(kPeers),
                         [](const ::testing::TestParamInfo<Peer>& p) { return std::string(p.param.name); });

}  // namespace
