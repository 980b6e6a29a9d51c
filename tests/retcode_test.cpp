// The return-code message, checked against raw peers byte by byte.
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "support/support.h"

namespace {

using Clock = std::chrono::steady_clock;

// The 44 bytes a sender puts on the wire for a code.
std::vector<unsigned char> message_for(std::int32_t code) {
    // The first 40 is the length prefix, which does not count its own 4 bytes; the block after it
    // repeats 40 as its size. On the wire the block id is at offset 4, the size at 12, the item id
    // at 20, the item size at 24 and the code at 28. The offsets used by the tests below depend on
    // this order.
    const std::uint32_t words[] = {40, 1, 0, 40, 2, 1, 4, static_cast<std::uint32_t>(code), 0, 4, 0};
    std::vector<unsigned char> out;
    for (std::uint32_t w : words) {
        // Lowest byte first whatever the host's order: 40 becomes 28 00 00 00 in hex.
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(w >> (8 * i)));
    }
    return out;
}

// Overwrites four bytes in place and never grows the vector, so at + 4 must not exceed its size.
void put_le32(std::vector<unsigned char>& m, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) m[at + i] = static_cast<unsigned char>(v >> (8 * i));
}


TEST(RetCode, SendPutsExactlyTheFramedBlockOnTheWire) {
    orbtest::RawPeerPair p;
    ASSERT_NE(p.client, nullptr);
    // The result counts the block without the length prefix: 40 for 44 bytes sent.
    EXPECT_EQ(OrbNetSendRetCode(p.client, 7), 40);
    unsigned char got[44];
    ASSERT_TRUE(p.peer.recv_all(got, sizeof got));
    const auto want = message_for(7);
    EXPECT_EQ(0, std::memcmp(got, want.data(), 44));
    EXPECT_EQ(orbtest::platform::wait_readable(p.peer.sock, 100), orbtest::platform::Ready::timed_out)
        << "nothing after the 44 bytes";
}

TEST(RetCode, CodesRoundTripUnchanged) {
    orbtest::Pair p;
    ASSERT_NE(p.server, nullptr);
    // The values sit at the edges of one byte and of the signed range. -1 is not among them,
    // because the receiver also returns it for a failure and the two could not be told apart.
    for (int code : {0, 1, 127, 128, 255, 256, -2, -129, 0x7FFFFFFF, static_cast<int>(0x80000000u)}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(OrbNetSendRetCode(p.server, code), 40);
        EXPECT_EQ(OrbNetRecvRetCode(p.client), code);
    }
}

TEST(RetCode, LengthFieldArrivingInPiecesIsCompleted) {
    orbtest::RawPeerPair p;
    ASSERT_NE(p.client, nullptr);
    const auto m = message_for(99);
    // Sending runs on its own thread because the receive call blocks until the message is whole.
    // 44 bytes at 2 ms each take roughly a tenth of a second, far below the receive limit.
    std::thread sender([&] {
        for (std::size_t i = 0; i < m.size(); ++i) {
            p.peer.send_all(&m[i], 1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // Has to be an EXPECT: an ASSERT would return before the join, and destroying a joinable
    // std::thread ends the process.
    EXPECT_EQ(OrbNetRecvRetCode(p.client), 99);
    sender.join();
}

// Messages a hostile or broken peer might send: each is refused with -1.
struct Malformed {
    const char* what;
    // The complete wire data, length prefix included where it is consistent or deliberately wrong.
    std::vector<unsigned char> bytes;
};

// Most entries start from a fresh valid message for code 5 and change one field, so a refusal
// points to that field and not to leftovers of the previous entry.
std::vector<Malformed> malformed_messages() {
    std::vector<Malformed> out;
    auto m = message_for(5);
    put_le32(m, 4, 2);
    out.push_back({"block id 2", m});

    m = message_for(5);
    put_le32(m, 20, 3);
    out.push_back({"no item with id 1", m});

    std::vector<unsigned char> zero(4, 0);
    out.push_back({"length 0", zero});

    m = message_for(5);
    // Prefix and data agree on 20 bytes, so nothing is missing on the wire; the block is simply
    // smaller than the 28 bytes of an empty one.
    m.resize(4 + 20);
    put_le32(m, 0, 20);
    out.push_back({"too short to hold a block", m});

    m = message_for(5);
    // The prefix still says 40, so the receiver gets all it waits for and must compare the inner
    // size with that.
    put_le32(m, 12, 4000);
    out.push_back({"size field past the bytes received", m});

    m = message_for(5);
    put_le32(m, 24, 2);  // item 1 claims 2 bytes; the rest no longer forms a block
    out.push_back({"code item of 2 bytes", m});

    m = message_for(5);
    // Chosen to wrap in 32 bits: the item's data starts at offset 24 of the block, and 24 +
    // 0xFFFFFFF0 comes out as 8, which looks like a position inside it.
    put_le32(m, 24, 0xFFFFFFF0u);
    out.push_back({"item size running past the block", m});

    // An item with id 1 of 2 bytes inside an otherwise whole block: header
    // (16 bytes), the item (8 + 2) and the terminator (12) make 38 bytes,
    // so only the item's size is wrong.
    std::vector<unsigned char> small;
    const std::uint32_t words[] = {38, 1, 0, 38, 2, 1, 2};
    for (std::uint32_t w : words)
        for (int i = 0; i < 4; ++i) small.push_back(static_cast<unsigned char>(w >> (8 * i)));
    small.push_back(0x11);
    small.push_back(0x22);
    const unsigned char terminator[] = {0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    small.insert(small.end(), terminator, terminator + 12);
    out.push_back({"well-formed block whose code item holds 2 bytes", small});
    return out;
}

TEST(RetCode, MalformedMessagesAreRefused) {
    for (const Malformed& m : malformed_messages()) {
        SCOPED_TRACE(m.what);
        // A new connection per message, so unread bytes of one cannot be taken for the start of
        // the next.
        orbtest::RawPeerPair p;
        ASSERT_NE(p.client, nullptr);
        ASSERT_TRUE(p.peer.send_all(m.bytes.data(), m.bytes.size()));
        p.peer.close();  // a short message then ends instead of waiting out the limit
        EXPECT_EQ(OrbNetRecvRetCode(p.client), -1);
    }
}

// Both messages are queued before the first read. If the refusal left part of the first one
// unread, the second call would take those bytes for a length prefix.
TEST(RetCode, BlockWithIdTwoIsReadCompletely) {
    orbtest::RawPeerPair p;
    ASSERT_NE(p.client, nullptr);
    auto bad = message_for(5);
    put_le32(bad, 4, 2);
    const auto good = message_for(6);
    ASSERT_TRUE(p.peer.send_all(bad.data(), bad.size()));
    ASSERT_TRUE(p.peer.send_all(good.data(), good.size()));
    EXPECT_EQ(OrbNetRecvRetCode(p.client), -1);
    EXPECT_EQ(OrbNetRecvRetCode(p.client), 6) << "the refused message was consumed whole";
}

// Only the prefix is sent and the peer stays open, so a receiver that waited for the body would
// run into its limit of about 10 seconds. Staying under 5 shows that the length alone caused the
// refusal.
TEST(RetCode, HugeAnnouncedLengthIsRefusedWithoutWaitingForIt) {
    orbtest::RawPeerPair p;
    ASSERT_NE(p.client, nullptr);
    std::vector<unsigned char> m(4);
    put_le32(m, 0, 0xFFFFFFF0u);
    ASSERT_TRUE(p.peer.send_all(m.data(), m.size()));
    auto start = Clock::now();
    EXPECT_EQ(OrbNetRecvRetCode(p.client), -1);
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 5.0);

    // One more than 65536, again without a body; here only the result is checked, not the time.
    put_le32(m, 0, 65537);
    ASSERT_TRUE(p.peer.send_all(m.data(), m.size()));
    EXPECT_EQ(OrbNetRecvRetCode(p.client), -1);
}

// The server end stays open but sends nothing, so only the built-in limit can end the call; the
// bounds place it near 10 seconds. -2 would be ambiguous, since it is also a code that can be
// received.
TEST(RetCode, SilentPeerIsAFailureAfterTheLimit) {
    orbtest::Pair p;
    ASSERT_NE(p.server, nullptr);
    auto start = Clock::now();
    EXPECT_EQ(OrbNetRecvRetCode(p.client), -1) << "-1, not -2";
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_GE(took, 9.5);
    EXPECT_LT(took, 14.0);
}

TEST(RetCode, SendingToAClosedPeerReportsTheTransferFailure) {
    orbtest::RawPeerPair p;
    ASSERT_NE(p.client, nullptr);
    p.peer.close();
    int result = 40;
    // The first sends after the close may still succeed, because TCP accepts data before it learns
    // that the other end is gone. The loop therefore retries for about half a second until the
    // result is no longer 40.
    for (int i = 0; i < 50 && result == 40; ++i) {
        result = OrbNetSendRetCode(p.client, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(result, -1);
}

}  // namespace
