// What the library asks of the system, recorded through the table of system
// calls: the sizes of its sends, its receives of a return code, the order of
// shutdown and close; and transfers that still complete when every call
// moves a single byte.
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/seam.h"
#include "support/support.h"

namespace orbtest {
namespace {

bool is_handle(OrbNetHandle h) { return h != ORBNET_FAILED && h != ORBNET_TIMED_OUT && h != ORBNET_INVALID; }

std::vector<seam::Call> calls_named(const char* name) {
    std::vector<seam::Call> out;
    for (const auto& c : seam::recorded())
        if (c.name == name) out.push_back(c);
    return out;
}

constexpr long kChunk = 32768;
// A whole-buffer send's calls: the send buffer, half of it on Windows
// (platform.h, whole_send_chunk).
#if defined(_WIN32)
constexpr long kWholeChunk = kChunk / 2;
#else
constexpr long kWholeChunk = kChunk;
#endif

TEST(Calls, WholeBufferSendsGoOutInChunksOfTheSendBuffer) {
    RawPeerPair pair;
    ASSERT_TRUE(is_handle(pair.client));
    const auto data = pattern(100000, 5);
    std::vector<char> got(data.size());
    bool received = false;
    std::thread reader([&] { received = pair.peer.recv_all(got.data(), got.size()); });

    seam::record(true);
    const int sent = OrbNetSendBuffer(pair.client, data.data(), static_cast<unsigned>(data.size()), 10);
    seam::record(false);
    reader.join();
    EXPECT_EQ(sent, 100000);
    ASSERT_TRUE(received);
    EXPECT_EQ(got, data);

    const auto sends = calls_named("send");
    ASSERT_FALSE(sends.empty());
    EXPECT_EQ(sends.front().size, kWholeChunk) << "the first chunk is the whole send buffer (half on Windows)";
    long asked = 0;
    for (const auto& c : sends) {
        EXPECT_LE(c.size, kWholeChunk);
        EXPECT_EQ(c.socket, pair.client->socket);
        asked += c.size;
    }
    EXPECT_GE(asked, 100000);
}

// A send-buffer size that reads back as 0 (a host's SO_SNDBUF of 0, Windows'
// "no buffering"), or does not read back at all, gives no size to chunk by:
// the buffer the library tuned the socket to stands in, and the whole
// buffer still arrives.
TEST(Calls, WholeBufferSendsChunkByTheTunedBufferWhenTheSizeReadsBackAsNothing) {
    for (const seam::Answer answer : {seam::Answer::send_buffer_zero, seam::Answer::send_buffer_fails}) {
        SCOPED_TRACE(answer == seam::Answer::send_buffer_zero ? "reads back 0" : "read-back fails");
        RawPeerPair pair;
        ASSERT_TRUE(is_handle(pair.client));
        const auto data = pattern(100000, 6);
        std::vector<char> got(data.size());
        bool received = false;
        std::thread reader([&] { received = pair.peer.recv_all(got.data(), got.size()); });

        seam::record(true);
        seam::script(answer);
        const int sent = OrbNetSendBuffer(pair.client, data.data(), static_cast<unsigned>(data.size()), 10);
        seam::script(seam::Answer::none);
        seam::record(false);
        reader.join();
        EXPECT_EQ(sent, 100000);
        ASSERT_TRUE(received);
        EXPECT_EQ(got, data);
        const auto sends = calls_named("send");
        ASSERT_FALSE(sends.empty());
        EXPECT_EQ(sends.front().size, kWholeChunk);
        for (const auto& c : sends) EXPECT_LE(c.size, kWholeChunk);
    }
}

TEST(Calls, SingleSendAboveTheSendBufferMakesNoSendCall) {
    RawPeerPair pair;
    ASSERT_TRUE(is_handle(pair.client));
    const auto data = pattern(kChunk + 1, 9);
    seam::record(true);
    EXPECT_EQ(OrbNetSend(pair.client, data.data(), kChunk + 1, 5), -1);
    seam::record(false);
    EXPECT_TRUE(calls_named("send").empty()) << "a refused send reached the system";
    EXPECT_EQ(platform::wait_readable(pair.peer.sock, 100), platform::Ready::timed_out) << "bytes arrived";

    seam::record(true);
    EXPECT_EQ(OrbNetSend(pair.client, data.data(), kChunk, 5), kChunk);
    seam::record(false);
    const auto sends = calls_named("send");
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ(sends[0].size, kChunk);
}

TEST(Calls, ZeroLengthWholeSendMakesNoSendCall) {
    RawPeerPair pair;
    ASSERT_TRUE(is_handle(pair.client));
    seam::record(true);
    EXPECT_EQ(OrbNetSendBuffer(pair.client, "x", 0, 5), 0);
    seam::record(false);
    EXPECT_TRUE(calls_named("send").empty()) << "a send of nothing reached the system";
}

TEST(Calls, CloseConnectionShutsBothWaysThenCloses) {
    RawPeerPair pair;
    ASSERT_TRUE(is_handle(pair.client));
    const platform::Socket s = pair.client->socket;
    seam::record(true);
    OrbNetCloseConnection(pair.client);
    seam::record(false);
    pair.client = nullptr;
    const auto calls = seam::recorded();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].name, "shutdown both");
    EXPECT_EQ(calls[0].socket, s);
    EXPECT_EQ(calls[1].name, "close");
    EXPECT_EQ(calls[1].socket, s);
}

// The announced length decides whether the receiver reads on: up to 65536
// it allocates the block's room and asks for the block (here the peer then
// closes, so the answer is -1 at once); above, and at 0, it stops after the
// length field, allocating nothing, although the peer stays silent with the
// connection open, so only the refusal explains a quick -1.
TEST(Calls, AnnouncedReturnCodeLengthAbove65536IsRefusedBeforeReadingOn) {
    const struct {
        std::uint32_t length;
        bool peer_closes;
        std::size_t receives;  // calls on the connection, the length field's included
        int allocations;       // the room for the block
    } cases[] = {
        {65536, true, 2, 1},
        {65537, false, 1, 0},
        {0xFFFFFFF0u, false, 1, 0},
        {0, false, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        RawPeerPair pair;
        ASSERT_TRUE(is_handle(pair.client));
        const unsigned char field[4] = {static_cast<unsigned char>(c.length), static_cast<unsigned char>(c.length >> 8),
                                        static_cast<unsigned char>(c.length >> 16),
                                        static_cast<unsigned char>(c.length >> 24)};
        ASSERT_TRUE(pair.peer.send_all(field, 4));
        if (c.peer_closes) pair.peer.close();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the field arrives whole

        seam::record(true);
        seam::arm(1 << 30, seam::Fault::no_memory);  // counts the allocations, refuses none
        const auto start = Clock::now();
        EXPECT_EQ(OrbNetRecvRetCode(pair.client), -1);
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        const int allocations = seam::disarm();
        seam::record(false);
        EXPECT_LT(took, 2.0);
        EXPECT_EQ(calls_named("recv").size(), c.receives);
        EXPECT_EQ(allocations, c.allocations);
    }
}

// ---- Time limits --------------------------------------------------------------

// Each transfer call puts its limit on the socket for its direction, and
// the option reads back so after the call, wherever an interruption cut a
// call or a wait short on the way (each interruptible call in turn).
TEST(Calls, EachTransferSetsItsLimitAndKeepsItAfterInterruptions) {
    constexpr int kLimit = 7;
    constexpr long kLimitMs = kLimit * 1000L;
    const char data[] = "abcd";
    char buffer[4];
    const struct {
        const char* name;
        bool receives;
        std::function<int(OrbNetHandle)> call;
    } transfers[] = {
        {"OrbNetRecv", true, [&](OrbNetHandle h) { return OrbNetRecv(h, buffer, 4, kLimit); }},
        {"OrbNetRecvBuffer", true, [&](OrbNetHandle h) { return OrbNetRecvBuffer(h, buffer, 4, kLimit); }},
        {"OrbNetSend", false, [&](OrbNetHandle h) { return OrbNetSend(h, data, 4, kLimit); }},
        {"OrbNetSendBuffer", false, [&](OrbNetHandle h) { return OrbNetSendBuffer(h, data, 4, kLimit); }},
    };
    for (const auto& t : transfers) {
        for (int nth = 1; nth <= 16; ++nth) {
            SCOPED_TRACE(std::string(t.name) + ", interruption " + std::to_string(nth));
            RawPeerPair pair;
            ASSERT_TRUE(is_handle(pair.client));
            const platform::Socket s = pair.client->socket;
            // Another limit in place before the call.
            platform::set_recv_timeout(s, 2);
            platform::set_send_timeout(s, 2);
            if (t.receives) {
                ASSERT_TRUE(pair.peer.send_all(data, 4));
            }
            seam::arm(nth, seam::Fault::interrupt);
            const int n = t.call(pair.client);
            const bool reached = seam::disarm() >= nth;
            EXPECT_EQ(n, 4);
            const SocketState state = socket_state(s);
            EXPECT_EQ(t.receives ? state.recv_timeout_ms : state.send_timeout_ms, kLimitMs);
            if (!reached) break;
        }
    }
}

// ---- Every receive and send moving a single byte ----------------------------

class Trickling : public ::testing::Test {
protected:
    void SetUp() override { seam::trickle(true); }
    void TearDown() override { seam::trickle(false); }
};

TEST_F(Trickling, WholeBufferTransfersComplete) {
    Pair pair;
    ASSERT_TRUE(is_handle(pair.client) && is_handle(pair.server));
    const auto data = pattern(kChunk + 1000, 3);  // more than one chunk
    int sent = 0;
    std::thread sender(
        [&] { sent = OrbNetSendBuffer(pair.client, data.data(), static_cast<unsigned>(data.size()), 10); });
    std::vector<char> got(data.size());
    seam::record(true);
    EXPECT_EQ(OrbNetRecvBuffer(pair.server, got.data(), static_cast<unsigned>(got.size()), 10),
              static_cast<int>(got.size()));
    seam::record(false);
    sender.join();
    EXPECT_EQ(calls_named("recv").size(), got.size()) << "one byte a call";
    EXPECT_EQ(sent, static_cast<int>(data.size()));
    EXPECT_EQ(got, data);
}

TEST_F(Trickling, ReturnCodesComplete) {
    Pair pair;
    ASSERT_TRUE(is_handle(pair.client) && is_handle(pair.server));
    for (int code : {0, 7, -2, 0x7FFFFFFF}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(OrbNetSendRetCode(pair.server, code), 40);
        EXPECT_EQ(OrbNetRecvRetCode(pair.client), code);
    }
}

// A transfer puts its limit on the socket once, however many calls it takes:
// each whole-buffer transfer, and the receives of one return-code message,
// one option call with every call moving a single byte. The calls are named
// one by one (the nth call made is the one a fault armed for it meets).
TEST_F(Trickling, EachTransferSetsItsLimitOnce) {
    constexpr int kLimit = 5;
    const struct {
        const char* name;
        std::function<void(Pair&)> before;  // on the peer's side, not counted
        std::function<void(Pair&)> call;
    } transfers[] = {
        {"OrbNetRecvBuffer", [](Pair& p) { OrbNetSendBuffer(p.server, "abcd", 4, kLimit); },
         [](Pair& p) {
             char got[4];
             OrbNetRecvBuffer(p.client, got, 4, kLimit);
         }},
        {"OrbNetSendBuffer", [](Pair&) {}, [](Pair& p) { OrbNetSendBuffer(p.client, "abcd", 4, kLimit); }},
        {"OrbNetRecvRetCode", [](Pair& p) { OrbNetSendRetCode(p.server, 7); },
         [](Pair& p) { OrbNetRecvRetCode(p.client); }},
    };
    for (const auto& t : transfers) {
        SCOPED_TRACE(t.name);
        int options = 0;
        int calls = 0;
        for (int nth = 1; nth <= 200; ++nth) {
            Pair pair;
            ASSERT_TRUE(is_handle(pair.client) && is_handle(pair.server));
            t.before(pair);
            seam::arm(nth, seam::Fault::fail);
            t.call(pair);
            if (seam::disarm() < nth) break;  // the call made fewer than nth
            calls = nth;
            if (seam::faulted_call() == "setsockopt") ++options;
        }
        EXPECT_GT(calls, 4) << "every call moved one byte";
        EXPECT_EQ(options, 1) << "option calls among " << calls;
    }
}

// The exchange of examples/demo.c: a request read whole, a return code back.
TEST_F(Trickling, DemoExchangeCompletes) {
    static const char request[] = "GET status of job 42";
    Listener listener;
    ASSERT_TRUE(is_handle(listener.handle));
    OrbNetHandle client = OrbNetConnect(addr("127.0.0.1", listener.port), 5);
    OrbNetHandle accepted = OrbNetServerWaitForConnection(listener.handle, 5);
    ASSERT_TRUE(is_handle(client) && is_handle(accepted));
    char peer[16] = "";
    EXPECT_EQ(OrbNetGetConnectedHostName(accepted, peer), 1);
    EXPECT_STREQ(peer, "127.0.0.1");
    EXPECT_EQ(OrbNetSendBuffer(client, request, sizeof request, 5), static_cast<int>(sizeof request));
    char received[sizeof request] = {};
    EXPECT_EQ(OrbNetRecvBuffer(accepted, received, sizeof received, 5), static_cast<int>(sizeof received));
    EXPECT_EQ(std::memcmp(received, request, sizeof request), 0);
    EXPECT_EQ(OrbNetSendRetCode(accepted, 7), 40);
    EXPECT_EQ(OrbNetRecvRetCode(client), 7);
    OrbNetCloseConnection(client);
    OrbNetCloseConnection(accepted);
}

}  // namespace
}  // namespace orbtest
