// Connected and accepted sockets send without delay: the option reads back
// as set, and a request sent in two pieces is answered without waiting for
// a delayed acknowledgement.
#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "support/support.h"

namespace {

using orbtest::nodelay_of;
using orbtest::Pair;

TEST(NoDelay, ConnectedAndAcceptedSocketsHaveItListenersDoNot) {
    Pair p;
    ASSERT_NE(p.client, nullptr);
    ASSERT_NE(p.server, nullptr);
    EXPECT_EQ(nodelay_of(p.client->socket), 1) << "connected";
    EXPECT_EQ(nodelay_of(p.server->socket), 1) << "accepted";
    EXPECT_EQ(nodelay_of(p.listener.handle->socket), 0) << "listening";
}

// A 4-byte header and a 100-byte body in two sends, the answer a return
// code: with the delay on, the body waits for the acknowledgement of the
// header, which the peer holds back while it waits for the body (40 ms on
// Linux, 200 ms on Windows). Each exchange with the sockets as the library
// set them is paired with one right after it with the client's delay
// turned on again, so a busy machine slows both alike and the verdict rests
// on the stall itself: the library's exchanges must be shorter by at least
// half the shortest delayed acknowledgement. A system that acknowledges at
// once shows no stall to compare with, and the test says so.
TEST(NoDelay, RequestSentInTwoPiecesIsAnsweredWithoutAStall) {
    constexpr int kExchanges = 15;  // per setting
    constexpr unsigned kHeader = 4;
    constexpr unsigned kBody = 100;
    constexpr double kShortestDelayedAckMs = 40;
    Pair p;
    ASSERT_NE(p.server, nullptr);
    const int as_set = nodelay_of(p.client->socket);
    ASSERT_NE(as_set, -1) << "the client's setting cannot be read back";

    std::thread server([&] {
        char header[kHeader];
        char body[kBody];
        for (int i = 0; i < 2 * kExchanges; ++i) {
            if (OrbNetRecvBuffer(p.server, header, kHeader, 5) != static_cast<int>(kHeader)) return;
            if (OrbNetRecvBuffer(p.server, body, kBody, 5) != static_cast<int>(kBody)) return;
            if (OrbNetSendRetCode(p.server, i) != 40) return;
        }
    });
    const char header[kHeader] = {1, 2, 3, 4};
    const char body[kBody] = {5};
    int answered = 0;
    // One exchange's time in milliseconds, negative when it failed.
    const auto exchange_ms = [&] {
        const auto started = std::chrono::steady_clock::now();
        if (OrbNetSend(p.client, header, kHeader, 5) != static_cast<int>(kHeader)) return -1.0;
        if (OrbNetSend(p.client, body, kBody, 5) != static_cast<int>(kBody)) return -1.0;
        if (OrbNetRecvRetCode(p.client) != answered) return -1.0;
        ++answered;
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    };
    std::vector<double> with_delay, saved;
    for (int i = 0; i < kExchanges; ++i) {
        orbtest::platform::set_nodelay(p.client->socket, as_set == 1);
        const double as_library = exchange_ms();
        orbtest::platform::set_nodelay(p.client->socket, false);
        const double delayed = exchange_ms();
        if (as_library < 0 || delayed < 0) break;
        with_delay.push_back(delayed);
        saved.push_back(delayed - as_library);
    }
    server.join();

    EXPECT_EQ(answered, 2 * kExchanges);
    ASSERT_FALSE(saved.empty());
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    if (median(with_delay) < kShortestDelayedAckMs) {
        GTEST_SKIP() << "this system acknowledges at once (median exchange " << median(with_delay)
                     << " ms with the delay on): no stall to compare with";
    }
    EXPECT_GE(median(saved), kShortestDelayedAckMs / 2)
        << "the library's exchanges are only " << median(saved) << " ms shorter than with the delay on ("
        << median(with_delay) << " ms)";
}

}  // namespace
