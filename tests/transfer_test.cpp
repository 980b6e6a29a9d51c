// Timed transfer over connected stream endpoints.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "support/support.h"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace {

using orbtest::Clock;
using orbtest::pattern;
using orbtest::seconds_since;
using orbtest::Pair;


TEST(Transfer, SingleCallsMoveBytesBothWays) {
    Pair p;
    ASSERT_NE(p.server, nullptr);
    EXPECT_EQ(OrbNetSend(p.client, "hello", 5, 5), 5);
    // Zeroed so that the 5 bytes received are followed by the terminator EXPECT_STREQ needs.
    char buf[16] = {};
    EXPECT_EQ(OrbNetRecv(p.server, buf, sizeof buf, 5), 5);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(OrbNetSendBuffer(p.server, "world!", 6, 5), 6);
    EXPECT_EQ(OrbNetRecvBuffer(p.client, buf, 6, 5), 6);
    EXPECT_EQ(0, std::memcmp(buf, "world!", 6));
}

// A passed time limit is reported as -2, apart from the -1 of other failures, for the single and
// the whole receive alike. The lower bound of 0.9 s tolerates coarse timers, and the upper one
// leaves room for a busy machine.
TEST(Transfer, SilentPeerTimesOutWithinTheLimit) {
    Pair p;
    ASSERT_NE(p.server, nullptr);
    char buf[8];
    auto start = Clock::now();
    EXPECT_EQ(OrbNetRecv(p.client, buf, sizeof buf, 1), -2);
    double took = seconds_since(start);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 4.0);

    start = Clock::now();
    EXPECT_EQ(OrbNetRecvBuffer(p.client, buf, sizeof buf, 1), -2);
    EXPECT_LT(seconds_since(start), 4.0);
}

TEST(Transfer, PeerThatClosesIsAFailure) {
    orbtest::RawPeerPair p;
    ASSERT_NE(p.client, nullptr);
    ASSERT_NE(p.peer.sock, orbtest::platform::kNoSocket);
    const auto sent = pattern(60, 1);
    ASSERT_TRUE(p.peer.send_all(sent.data(), sent.size()));
    p.peer.close();

    std::vector<char> buf(100, 0);
    // Only 60 of the 100 bytes can ever arrive, so the whole receive ends with -1 rather than a
    // short count. The caller thus does not learn from the result how much of the buffer was
    // filled.
    EXPECT_EQ(OrbNetRecvBuffer(p.client, buf.data(), 100, 5), -1);
    EXPECT_EQ(0, std::memcmp(buf.data(), sent.data(), 60)) << "what arrived stays in the buffer";
    EXPECT_EQ(OrbNetRecv(p.client, buf.data(), 10, 5), -1);
}

TEST(Transfer, TrickledBytesCompleteAWholeBufferReceive) {
    orbtest::RawPeerPair p;
    ASSERT_NE(p.client, nullptr);
    const auto sent = pattern(40, 2);
    // 40 bytes in steps of 3 make 13 full chunks and a last one of 1 byte. The 14 pauses of 5 ms
    // add up to far less than the 5 s limit, so the receive has to gather the pieces instead of
    // returning the first.
    std::thread trickle([&] {
        for (std::size_t i = 0; i < sent.size(); i += 3) {
            p.peer.send_all(sent.data() + i, std::min<std::size_t>(3, sent.size() - i));
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    std::vector<char> buf(sent.size());
    EXPECT_EQ(OrbNetRecvBuffer(p.client, buf.data(), static_cast<unsigned>(buf.size()), 5),
              static_cast<int>(buf.size()));
    trickle.join();
    EXPECT_EQ(buf, sent);
}

TEST(Transfer, SingleSendRefusesMoreThanTheSendBufferWholeSendChunks) {
    orbtest::RawPeerPair p;
    ASSERT_NE(p.client, nullptr);
    // One byte more than the 32768 a single send accepts, so the same data shows the refusal at
    // the edge and the whole send getting past it.
    const auto data = pattern(32769, 3);
    EXPECT_EQ(OrbNetSend(p.client, data.data(), 32769, 5), -1) << "refused, nothing sent";
    EXPECT_EQ(OrbNetSend(p.client, data.data(), 32768, 5), 32768);
    EXPECT_EQ(OrbNetSendBuffer(p.client, data.data(), 32769, 5), 32769);

    // The peer starts reading only after both sends have returned, so the buffers of the two ends
    // have to hold all 65537 bytes meanwhile. Any byte leaked by the refused send would shift the
    // comparisons below.
    std::vector<char> got(32768 + 32769);
    ASSERT_TRUE(p.peer.recv_all(got.data(), got.size()));
    EXPECT_EQ(0, std::memcmp(got.data(), data.data(), 32768));
    EXPECT_EQ(0, std::memcmp(got.data() + 32768, data.data(), 32769));
    // Nothing of the refused send went out besides.
    EXPECT_EQ(orbtest::platform::wait_readable(p.peer.sock, 100), orbtest::platform::Ready::timed_out);
}

TEST(Transfer, ZeroLengthCases) {
    Pair p;
    ASSERT_NE(p.server, nullptr);
    char buf[4];
    EXPECT_EQ(OrbNetSendBuffer(p.client, buf, 0, 5), 0) << "nothing to send, no send call";
    EXPECT_EQ(OrbNetSend(p.client, buf, 0, 5), -1) << "a send of 0 bytes reports 0, which is a failure";
    // Asking for nothing is answered at once, not after the limit.
    auto start = Clock::now();
    EXPECT_EQ(OrbNetRecv(p.server, buf, 0, 5), -1);
    EXPECT_EQ(OrbNetRecvBuffer(p.server, buf, 0, 5), -1);
    // Both calls together must stay under 2 s, while waiting out even one limit would take 5 s.
    EXPECT_LT(seconds_since(start), 2.0);
}

TEST(Transfer, NullBuffersAreRefused) {
    Pair p;
    ASSERT_NE(p.server, nullptr);
    EXPECT_EQ(OrbNetRecv(p.client, nullptr, 4, 1), -1);
    EXPECT_EQ(OrbNetRecvBuffer(p.client, nullptr, 4, 1), -1);
    EXPECT_EQ(OrbNetSend(p.client, nullptr, 4, 1), -1);
    EXPECT_EQ(OrbNetSendBuffer(p.client, nullptr, 4, 1), -1);
    EXPECT_EQ(OrbNetSendBuffer(p.client, nullptr, 0, 1), -1) << "null data wins over a length of 0";
    // The connection is still good afterwards.
    EXPECT_EQ(OrbNetSend(p.client, "ok", 2, 1), 2);
}

TEST(Transfer, WholeCountsAboveTheResultRangeAreRefused) {
    Pair p;
    ASSERT_NE(p.server, nullptr);
    char buf[4];
    // 0x80000000 is 2147483648, one more than the largest int, so the result could not report such
    // a count. The buffer has only 4 bytes: the refusal has to come before any data is moved.
    EXPECT_EQ(OrbNetRecvBuffer(p.client, buf, 0x80000000u, 1), -1);
    EXPECT_EQ(OrbNetSendBuffer(p.client, buf, 0x80000000u, 1), -1);
}

TEST(Transfer, LimitOfZeroWaitsWithoutLimit) {
    Pair p;
    ASSERT_NE(p.server, nullptr);
    std::thread late([&] {
        // Longer than a second, so that a limit of 0 taken as no wait at all, or as the shortest
        // whole-second limit, would fail the receive.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        OrbNetSend(p.server, "late", 4, 5);
    });
    char buf[4];
    EXPECT_EQ(OrbNetRecvBuffer(p.client, buf, 4, 0), 4);
    late.join();
}

// A host may switch the socket to non-blocking itself, through the
// endpoint's socket field; the system then answers a receive or send that
// cannot go on at once with would-block. With no limit (0) that is never a
// passed time limit: each call waits for the socket as long as it takes.
TEST(Transfer, NoLimitNeverReportsATimeOutOnASocketTheHostMadeNonBlocking) {
    Pair p;
    ASSERT_NE(p.server, nullptr);
    // Only the client's socket is switched, so every call with limit 0 below is made on the
    // client, and the server's calls keep ordinary limits.
    ASSERT_TRUE(orbtest::platform::set_nonblocking(p.client->socket, true));
    // Starts a thread that sleeps ms and then acts. The actions refer to locals of the test, so
    // each thread is joined before those go away or the variable is reused.
    const auto later = [](int ms, auto action) {
        return std::thread([ms, action] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            action();
        });
    };
    char buf[8];
    std::thread peer = later(200, [&] { OrbNetSend(p.server, "abcd", 4, 5); });
    EXPECT_EQ(OrbNetRecv(p.client, buf, 4, 0), 4) << "single receive";
    peer.join();

    // The second piece comes 100 ms after the first, so the receive finds the socket empty again
    // halfway and must wait once more with 4 of 8 bytes in hand.
    peer = later(200, [&] {
        OrbNetSend(p.server, "abcd", 4, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        OrbNetSend(p.server, "efgh", 4, 5);
    });
    EXPECT_EQ(OrbNetRecvBuffer(p.client, buf, 8, 0), 8) << "whole receive in two pieces";
    peer.join();

    // Sends held up until the peer reads, 200 ms later: more than the
    // buffers of both ends hold.
    const auto data = pattern(1 << 20, 6);
    // Room for two copies of the data: one from the whole send, one from the single sends after
    // it. The peer drains both in one receive of 2 MiB.
    std::vector<char> got(2 * data.size());
    int drained = 0;
    peer = later(200, [&] { drained = OrbNetRecvBuffer(p.server, got.data(), static_cast<unsigned>(got.size()), 10); });
    EXPECT_EQ(OrbNetSendBuffer(p.client, data.data(), static_cast<unsigned>(data.size()), 0),
              static_cast<int>(data.size()))
        << "whole send";
    unsigned sent = 0;
    // 32 full pieces of 32768 bytes make up the 1 MiB. A single send may take less than it was
    // offered, so the loop advances by n and allows up to 256 calls.
    for (int i = 0; i < 256 && sent < data.size(); ++i) {
        const unsigned piece = std::min(32768u, static_cast<unsigned>(data.size()) - sent);
        const int n = OrbNetSend(p.client, data.data() + sent, piece, 0);
        ASSERT_GT(n, 0) << "single send " << i;
        sent += static_cast<unsigned>(n);
    }
    peer.join();
    EXPECT_EQ(drained, static_cast<int>(got.size()));
}

TEST(Transfer, LargeTransfersArriveIntactBothWays) {
    Pair p;
    ASSERT_NE(p.server, nullptr);
    // 24 MiB, far more than socket buffers usually hold, so each sender depends on its receiver
    // running at the same time.
    const std::size_t size = 24u << 20;
    const auto up = pattern(size, 4);
    const auto down = pattern(size, 5);
    std::vector<char> got_up(size), got_down(size);
    // Four directions of work at once, so no side waits on another.
    int results[4] = {};
    const unsigned n = static_cast<unsigned>(size);
    std::thread workers[] = {
        std::thread([&] { results[0] = OrbNetSendBuffer(p.client, up.data(), n, 10); }),
        std::thread([&] { results[1] = OrbNetRecvBuffer(p.server, got_up.data(), n, 10); }),
        std::thread([&] { results[2] = OrbNetSendBuffer(p.server, down.data(), n, 10); }),
        std::thread([&] { results[3] = OrbNetRecvBuffer(p.client, got_down.data(), n, 10); }),
    };
    for (auto& t : workers) t.join();
    for (int r : results) EXPECT_EQ(r, static_cast<int>(size));
    EXPECT_TRUE(got_up == up);
    EXPECT_TRUE(got_down == down);
}

// On Linux a write to a connection the peer has reset raises SIGPIPE by default, which would end
// the whole test program. Getting as far as the final check is therefore part of the test.
TEST(Transfer, SendingToAPeerThatWentAwayFailsAndTheProcessLives) {
    orbtest::RawPeerPair p;
    ASSERT_NE(p.client, nullptr);
    p.peer.close();
    const auto data = pattern(32768, 6);
    int result = 0;
    // The first sends may still be taken by the kernel; the reset the peer
    // answers with makes a later one fail. Bounded by count.
    for (int i = 0; i < 50 && result != -1; ++i) {
        result = OrbNetSendBuffer(p.client, data.data(), static_cast<unsigned>(data.size()), 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(result, -1);
}

#ifndef _WIN32
// Empty but necessary: the default action of SIGUSR1 ends the process, and an ignored signal would
// not interrupt a waiting call.
void on_signal(int) {}

// Signals delivered while a call waits neither fail it nor stretch its limit.
TEST(Transfer, SignalsDoNotFailOrStretchAWait) {
    Pair p;
    ASSERT_NE(p.server, nullptr);
    struct sigaction sa {};
    sa.sa_handler = on_signal;  // no SA_RESTART: the wait sees EINTR
    sigemptyset(&sa.sa_mask);
    struct sigaction old {};
    ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);

    // A signal every 10 ms for at least 4 s: a wait that started its 1 s
    // limit again at each one would outlast them all.
    std::atomic<bool> done{false};
    std::atomic<bool> returned{false};
    std::atomic<bool> outlasted{false};
    pthread_t target = pthread_self();
    std::thread pester([&] {
        for (int i = 0; i < 400 && !done; ++i) {
            pthread_kill(target, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!returned) outlasted = true;
    });
    char buf[4];
    auto start = Clock::now();
    int silent = OrbNetRecv(p.client, buf, 4, 1);
    double took = seconds_since(start);
    returned = true;

    std::thread late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        OrbNetSend(p.server, "abcd", 4, 5);
    });
    int arrived = OrbNetRecvBuffer(p.client, buf, 4, 3);
    late.join();
    // The limit each call set is the socket's again afterwards, although
    // the interruptions shortened it for the calls made again.
    const auto after_receive = orbtest::socket_state(p.client->socket).recv_timeout_ms;

    // A send held up until the peer reads, 300 ms later.
    const auto big = pattern(1 << 20, 4);
    std::vector<char> got(big.size());
    int drained = 0;
    std::thread reader([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        drained = OrbNetRecvBuffer(p.server, got.data(), static_cast<unsigned>(got.size()), 10);
    });
    int sent = OrbNetSendBuffer(p.client, big.data(), static_cast<unsigned>(big.size()), 3);
    reader.join();
    const auto after_send = orbtest::socket_state(p.client->socket).send_timeout_ms;
    done = true;
    pester.join();
    sigaction(SIGUSR1, &old, nullptr);

    EXPECT_EQ(silent, -2);
    EXPECT_GE(took, 0.9);
    EXPECT_FALSE(outlasted) << "the wait outlasted 400 signals: interruptions restarted its limit";
    EXPECT_EQ(arrived, 4);
    EXPECT_EQ(after_receive, 3000L);
    EXPECT_EQ(sent, static_cast<int>(big.size()));
    EXPECT_EQ(drained, static_cast<int>(big.size()));
    EXPECT_EQ(after_send, 3000L);
}
#endif

}  // namespace
