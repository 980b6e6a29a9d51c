// What the library asks of the system, recorded through the table of system
// calls: the sizes of its sends, its receives of a return code, the order of
// shutdown and close; and transfers that still complete when every call
// moves a single byte.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/seam.h"
#include "support/support.h"
#if defined(_WIN32)
#include <windows.h>
#endif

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

// The send calls of one whole-buffer send of 100000 bytes to a raw peer,
// `answer` scripted while it runs; checked here: the whole buffer sent
// and received, every call on the connection's socket, none above the
// whole-buffer chunk.
std::vector<seam::Call> whole_buffer_send_calls(seam::Answer answer) {
    RawPeerPair pair;
    if (!is_handle(pair.client)) {
        ADD_FAILURE() << "no connection";
        return {};
    }
    const auto data = pattern(100000, 5);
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
    EXPECT_TRUE(received);
    EXPECT_EQ(got, data);

    const auto sends = calls_named("send");
    for (const auto& c : sends) {
        EXPECT_LE(c.size, kWholeChunk);
        EXPECT_EQ(c.socket, pair.client->socket);
    }
    return sends;
}

TEST(Calls, WholeBufferSendsGoOutInChunksOfTheSendBuffer) {
    const auto sends = whole_buffer_send_calls(seam::Answer::none);
    ASSERT_FALSE(sends.empty());
    EXPECT_EQ(sends.front().size, kWholeChunk) << "the first chunk is the whole send buffer (half on Windows)";
    long asked = 0;
    for (const auto& c : sends) asked += c.size;
    EXPECT_GE(asked, 100000);
}

// A send-buffer size that reads back as 0 (a host's SO_SNDBUF of 0, Windows'
// "no buffering"), or does not read back at all, gives no size to chunk by:
// the buffer the library tuned the socket to stands in, and the whole
// buffer still arrives.
TEST(Calls, WholeBufferSendsChunkByTheTunedBufferWhenTheSizeReadsBackAsNothing) {
    for (const seam::Answer answer : {seam::Answer::send_buffer_zero, seam::Answer::send_buffer_fails}) {
        SCOPED_TRACE(answer == seam::Answer::send_buffer_zero ? "reads back 0" : "read-back fails");
        const auto sends = whole_buffer_send_calls(answer);
        ASSERT_FALSE(sends.empty());
        EXPECT_EQ(sends.front().size, kWholeChunk);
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

#if defined(_WIN32)
// ---- Guard pages (Windows) -------------------------------------------------------

// A Windows transfer looks at its buffer's pages once before each call that
// hands the buffer to the system (a buffer in one region of like pages
// takes one query), and then makes the call with the buffer and size as
// asked. The seam records stream calls and queries; datagram calls only
// show in the query count and the bytes that arrive.
std::vector<std::string> queries_and_transfers() {
    std::vector<std::string> out;
    for (const auto& c : seam::recorded())
        if (c.name == "VirtualQuery" || c.name == "recv" || c.name == "send") out.push_back(c.name);
    return out;
}

TEST(Calls, WindowsTransfersQueryTheirBufferOnceBeforeEachCall) {
    constexpr int kSize = 100000;
    constexpr int kShort = 1000;  // what a single call is asked to move
    const auto data = pattern(kSize, 7);
    const struct {
        const char* name;
        const char* call;
        bool whole;  // the data takes several calls
    } kStreams[] = {
        {"OrbNetRecv", "recv", false},
        {"OrbNetRecvBuffer", "recv", true},
        {"OrbNetSend", "send", false},
        {"OrbNetSendBuffer", "send", true},
    };
    for (const auto& t : kStreams) {
        SCOPED_TRACE(t.name);
        RawPeerPair pair;
        ASSERT_TRUE(is_handle(pair.client));
        const bool receives = std::string(t.call) == "recv";
        const int size = t.whole ? kSize : kShort;
        std::vector<char> got(kSize);
        bool peer_ok = false;
        // The peer runs on its own thread, outside this thread's record.
        std::thread peer([&] {
            peer_ok = receives ? pair.peer.send_all(data.data(), size) : pair.peer.recv_all(got.data(), size);
        });
        seam::record(true);
        const int n = receives ? (t.whole ? OrbNetRecvBuffer(pair.client, got.data(), size, 10)
                                          : OrbNetRecv(pair.client, got.data(), kSize, 10))
                               : (t.whole ? OrbNetSendBuffer(pair.client, data.data(), size, 10)
                                          : OrbNetSend(pair.client, data.data(), size, 10));
        seam::record(false);
        peer.join();
        ASSERT_TRUE(peer_ok);
        if (!receives || t.whole) {
            EXPECT_EQ(n, size);
        }
        ASSERT_GT(n, 0);
        EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, data.begin())) << "the bytes changed on the way";
        const auto calls = queries_and_transfers();
        ASSERT_FALSE(calls.empty());
        ASSERT_EQ(calls.size() % 2, 0u) << "not one query per call";
        if (!t.whole) {
            EXPECT_EQ(calls.size(), 2u);
        }
        for (std::size_t i = 0; i < calls.size(); i += 2) {
            EXPECT_EQ(calls[i], "VirtualQuery") << "call " << i / 2 << " without its query first";
            EXPECT_EQ(calls[i + 1], t.call);
        }
        if (!t.whole) {
            EXPECT_EQ(calls_named(t.call).front().size, receives ? kSize : kShort) << "the size asked changed";
        }
    }

    DgEndpoint endpoint;
    RawDatagram peer;
    ASSERT_TRUE(endpoint.handle != ORBNET_FAILED && peer.sock != platform::kNoSocket);
    ASSERT_TRUE(peer.send_to(endpoint.port, data.data(), kShort));
    std::vector<char> got(kShort);
    OrbNetAddr from{};
    seam::record(true);
    EXPECT_EQ(OrbNetDgRecv(endpoint.handle, got.data(), kShort, &from, 10), kShort);
    EXPECT_EQ(calls_named("VirtualQuery").size(), 1u) << "OrbNetDgRecv";
    seam::record(true);
    EXPECT_EQ(OrbNetDgSend(addr("127.0.0.1", peer.port), data.data(), kShort), kShort);
    EXPECT_EQ(calls_named("VirtualQuery").size(), 1u) << "OrbNetDgSend";
    seam::record(false);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), data.begin()));
    std::vector<char> sent(kShort);
    EXPECT_EQ(peer.receive(sent.data(), sent.size(), 5), kShort);
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), data.begin()));
}

// The look stops at memory the system's copy cannot pass, as the copy
// would: a receive whose size runs from its committed page into reserved
// memory is made, the system's own answer standing (under wine -1, as
// without the look), the reserved page left uncommitted, and a guard page
// beyond it, which no copy reaches, not looked at and still guarded.
TEST(Calls, WindowsTransfersStopLookingWhereTheSystemCannotGoOn) {
    char* const pages = static_cast<char*>(::VirtualAlloc(nullptr, 3 * 4096, MEM_RESERVE, PAGE_NOACCESS));
    ASSERT_NE(pages, nullptr);
    ASSERT_NE(::VirtualAlloc(pages, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
    ASSERT_NE(::VirtualAlloc(pages + 8192, 4096, MEM_COMMIT, PAGE_READWRITE | PAGE_GUARD), nullptr);
    {
        RawPeerPair pair;
        ASSERT_TRUE(is_handle(pair.client));
        ASSERT_TRUE(pair.peer.send_all("abcdefgh", 8));
        ASSERT_EQ(platform::wait_readable(pair.client->socket, 5000), platform::Ready::yes);
        char* const at = pages + 4096 - 8;
        seam::record(true);
        OrbNetRecv(pair.client, at, static_cast<int>(pages + 3 * 4096 - at), 5);
        seam::record(false);
        const std::vector<std::string> looked_then_made = {"VirtualQuery", "VirtualQuery", "recv"};
        EXPECT_EQ(queries_and_transfers(), looked_then_made);
    }
    MEMORY_BASIC_INFORMATION info{};
    ASSERT_EQ(::VirtualQuery(pages + 4096, &info, sizeof info), sizeof info);
    EXPECT_EQ(info.State, DWORD{MEM_RESERVE}) << "the reserved page was committed";
    ASSERT_EQ(::VirtualQuery(pages + 8192, &info, sizeof info), sizeof info);
    EXPECT_NE(info.Protect & PAGE_GUARD, 0u) << "the page beyond lost its guard";
    ::VirtualFree(pages, 0, MEM_RELEASE);
}
#endif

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
