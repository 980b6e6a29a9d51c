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
// Linux, 200 ms on Windows). The exchanges are timed with the delay the
// library turned off, and then with it turned on again for comparison, so
// the verdict rests on the stall itself and not on a fixed time: the
// median exchange must be well under the median stall. Where no stall
// shows (a system acknowledging at once), it must be well under the
// shortest delayed acknowledgement instead.
TEST(NoDelay, RequestSentInTwoPiecesIsAnsweredWithoutAStall) {
    constexpr int kExchanges = 15;  // per setting
    constexpr unsigned kHeader = 4;
    constexpr unsigned kBody = 100;
    constexpr double kShortestDelayedAckMs = 40;
    Pair p;
    ASSERT_NE(p.server, nullptr);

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
    // The median time of kExchanges exchanges, in milliseconds.
    const auto median_exchange_ms = [&] {
        std::vector<double> took;
        for (int i = 0; i < kExchanges; ++i) {
            const auto started = std::chrono::steady_clock::now();
            if (OrbNetSend(p.client, header, kHeader, 5) != static_cast<int>(kHeader)) break;
            if (OrbNetSend(p.client, body, kBody, 5) != static_cast<int>(kBody)) break;
            if (OrbNetRecvRetCode(p.client) != answered) break;
            ++answered;
            took.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
        }
        if (took.empty()) return 0.0;
        std::sort(took.begin(), took.end());
        return took[took.size() / 2];
    };
    const double without_delay = median_exchange_ms();
    orbtest::platform::set_nodelay(p.client->socket, false);
    const double with_delay = median_exchange_ms();
    server.join();

    EXPECT_EQ(answered, 2 * kExchanges);
    const bool stall_shows = with_delay >= kShortestDelayedAckMs / 2;
    const double bound = stall_shows ? with_delay / 2 : kShortestDelayedAckMs / 2;
    EXPECT_LT(without_delay, bound) << "median exchange " << without_delay << " ms; with the delay on "
                                    << with_delay << " ms";
}

}  // namespace
