// Connected and accepted sockets send without delay: the option reads back
// as set, and a request sent in two pieces is answered without waiting for
// a delayed acknowledgement.
#include <chrono>
#include <thread>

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
// header, which the peer holds back (40 ms and more) while it waits for
// the body. 20 such exchanges take a few milliseconds without the delay.
TEST(NoDelay, RequestSentInTwoPiecesIsAnsweredWithoutAStall) {
    constexpr int kExchanges = 20;
    constexpr unsigned kHeader = 4;
    constexpr unsigned kBody = 100;
    Pair p;
    ASSERT_NE(p.server, nullptr);

    std::thread server([&] {
        char header[kHeader];
        char body[kBody];
        for (int i = 0; i < kExchanges; ++i) {
            if (OrbNetRecvBuffer(p.server, header, kHeader, 5) != static_cast<int>(kHeader)) return;
            if (OrbNetRecvBuffer(p.server, body, kBody, 5) != static_cast<int>(kBody)) return;
            if (OrbNetSendRetCode(p.server, i) != 40) return;
        }
    });
    const char header[kHeader] = {1, 2, 3, 4};
    const char body[kBody] = {5};
    int answered = 0;
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < kExchanges; ++i) {
        if (OrbNetSend(p.client, header, kHeader, 5) != static_cast<int>(kHeader)) break;
        if (OrbNetSend(p.client, body, kBody, 5) != static_cast<int>(kBody)) break;
        if (OrbNetRecvRetCode(p.client) != i) break;
        ++answered;
    }
    const auto took = std::chrono::steady_clock::now() - started;
    server.join();

    EXPECT_EQ(answered, kExchanges);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 400)
        << "the exchanges waited for delayed acknowledgements";
}

}  // namespace
