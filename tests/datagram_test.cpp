// Datagram endpoints on loopback: timed receive with the sender's report,
// one-shot sends, refusals, and the descriptors each path leaves behind.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "frame/address.h"
#include "support/support.h"

using orbtest::addr;
using orbtest::DgEndpoint;
using orbtest::RawDatagram;
namespace platform = orbtest::platform;

namespace {

using orbtest::Clock;
using orbtest::pattern;
using orbtest::seconds_since;

// A sender report full of marker bytes, so every field the library writes
// (or leaves alone) shows.
OrbNetAddr marked_report() {
    OrbNetAddr a;
    // The fill covers the whole object, padding included, because untouched() later compares every
    // byte and not field by field.
    std::memset(&a, 'Z', sizeof a);
    // The terminator keeps the marker readable as a string, so a string comparison on a report
    // nobody wrote stops inside the field.
    a.host[sizeof a.host - 1] = '\0';
    // 0x5A is 'Z' again. The value lies far above 65535, so no real port can equal it by chance.
    a.port = 0x5A5A5A5A;
    return a;
}

// Builds the marker afresh and compares all bytes, so one changed byte in either field is enough
// to fail. It holds only for a report that started as marked_report().
bool untouched(const OrbNetAddr& a) {
    OrbNetAddr m = marked_report();
    return std::memcmp(&a, &m, sizeof a) == 0;
}

// A record's port field in host order.
int record_port(OrbNetHandle h) { return orbnet::from_network16(static_cast<std::uint16_t>(h->address.port)); }

// Waits, without taking it, until a datagram is queued on the endpoint.
bool datagram_waiting(OrbNetHandle h) { return platform::wait_readable(h->socket, 5000) == platform::Ready::yes; }

// ---- A raw sender and an endpoint on 127.0.0.1 -------------------------------

// The set-up of most receive tests: both sockets made, or the test stops.
class DgRecv : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion here makes googletest skip the test body, so the tests may use the
        // handle and the socket without checking them again.
        ASSERT_NE(sender.sock, platform::kNoSocket);
        ASSERT_NE(ep.handle, nullptr);
    }
    // Both members are built anew for each test, so a datagram that one test leaves queued cannot
    // turn up in the next.
    RawDatagram sender;
    DgEndpoint ep;
};

// ---- Receiving from a raw sender on a known port ---------------------------

struct FromCase {
    // Becomes the suffix of the generated test name, so it must be unique in its table and hold
    // only letters, digits and underscores.
    const char* name;
    const char* source;  // the raw sender's address
    std::size_t length;
};
// googletest finds this by argument-dependent lookup and prints the case by name; without it a
// failure would show the struct's raw bytes.
void PrintTo(const FromCase& c, std::ostream* os) { *os << c.name; }

// Not built on DgRecv, because the sender's address comes from the parameter and is known only
// inside the test body.
class DgRecvReport : public ::testing::TestWithParam<FromCase> {};

TEST_P(DgRecvReport, ReturnsTheDatagramAndReportsItsSender) {
    const FromCase& c = GetParam();
    if (std::strcmp(c.source, "127.0.0.1") != 0 && orbtest::under_wine())
        GTEST_SKIP() << "wine binds a socket asked for " << c.source << " to the any-address";
    RawDatagram sender(c.source);
    if (sender.sock == platform::kNoSocket) GTEST_SKIP() << "cannot bind a socket to " << c.source << " here";
    DgEndpoint ep;
    ASSERT_NE(ep.handle, nullptr);

    std::vector<char> payload = pattern(c.length);
    ASSERT_TRUE(sender.send_to(ep.port, payload.data(), payload.size()));

    // The 16 spare bytes keep the size from being the limit and leave a marker to inspect. With a
    // length of 0 the buffer holds 16 '#', and buffer[0] must still be '#' after the receive.
    std::vector<char> buffer(c.length + 16, '#');
    OrbNetAddr from = marked_report();
    int n = OrbNetDgRecv(ep.handle, buffer.data(), static_cast<int>(buffer.size()), &from, 5);
    // Fatal, because the comparisons below make sense only when the whole datagram arrived.
    ASSERT_EQ(n, static_cast<int>(c.length));
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), buffer.begin()));  // no null memcmp when empty
    EXPECT_EQ(buffer[c.length], '#') << "nothing written past the datagram";
    EXPECT_STREQ(from.host, c.source);
    EXPECT_EQ(from.port, sender.port);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DgRecvReport,
    ::testing::Values(FromCase{"TenBytes", "127.0.0.1", 10},
                      // An empty datagram is a result of 0, not a failure, and is reported too.
                      FromCase{"Empty", "127.0.0.1", 0},
                      // Another loopback address: the report is the sender's, not a constant.
                      FromCase{"OtherLoopbackAddress", "127.0.0.2", 10},
                      // The largest payload an IPv4 datagram carries.
                      FromCase{"Largest", "127.0.0.1", 65507}),
    [](const ::testing::TestParamInfo<FromCase>& i) { return std::string(i.param.name); });

TEST_F(DgRecv, NullFromReceivesWithoutAReport) {
    ASSERT_TRUE(sender.send_to(ep.port, "hello", 5));
    char buffer[16] = {};
    EXPECT_EQ(OrbNetDgRecv(ep.handle, buffer, sizeof buffer, nullptr, 5), 5);
    EXPECT_EQ(0, std::memcmp(buffer, "hello", 5));
}

TEST_F(DgRecv, DatagramsArriveOneAtATimeInOrder) {
    // The empty text in the middle shows that a result of 0 uses up one datagram and that
    // neighbours are not run together: the results must be 3, 0 and 5.
    const char* texts[] = {"one", "", "three"};
    for (const char* t : texts) ASSERT_TRUE(sender.send_to(ep.port, t, std::strlen(t)));
    for (const char* t : texts) {
        // The datagrams carry no NUL, so the zero fill is what ends the string for EXPECT_STREQ.
        // Clearing it in every round also keeps "one" from being seen again after the empty
        // datagram.
        char buffer[16] = {};
        ASSERT_EQ(OrbNetDgRecv(ep.handle, buffer, sizeof buffer, nullptr, 5), static_cast<int>(std::strlen(t)));
        EXPECT_STREQ(buffer, t);
    }
}

// ---- Time limits ------------------------------------------------------------

TEST_F(DgRecv, LimitZeroWithNothingWaitingTimesOutAtOnce) {
    char buffer[8];
    OrbNetAddr from = marked_report();
    auto start = Clock::now();
    EXPECT_EQ(OrbNetDgRecv(ep.handle, buffer, sizeof buffer, &from, 0), -2);
    const double took_zero = seconds_since(start);
    EXPECT_TRUE(untouched(from)) << "no report without a datagram";
    // At once: before the smallest limit that waits, 1 s, runs out.
    start = Clock::now();
    EXPECT_EQ(OrbNetDgRecv(ep.handle, buffer, sizeof buffer, &from, 1), -2);
    EXPECT_LT(took_zero, seconds_since(start)) << "a limit of 0 waited as long as a limit of 1 s";
}

TEST_F(DgRecv, LimitZeroTakesADatagramAlreadyWaiting) {
    ASSERT_TRUE(sender.send_to(ep.port, "abc", 3));
    // A limit of 0 does not wait, so the datagram has to be queued first; without this step the
    // receive could run before delivery and return -2.
    ASSERT_TRUE(datagram_waiting(ep.handle));
    char buffer[8];
    EXPECT_EQ(OrbNetDgRecv(ep.handle, buffer, sizeof buffer, nullptr, 0), 3);
}

TEST_F(DgRecv, LimitIsHonouredWhenNothingArrives) {
    char buffer[8];
    auto start = Clock::now();
    EXPECT_EQ(OrbNetDgRecv(ep.handle, buffer, sizeof buffer, nullptr, 1), -2);
    double took = seconds_since(start);
    // The limit is in seconds. The lower bound sits slightly under 1 to allow for coarse timers,
    // and the upper one is wide so that a busy machine does not fail the test.
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 4.0);
}

TEST_F(DgRecv, DatagramArrivingDuringTheWaitEndsIt) {
    // The lambda uses the fixture's sockets by reference, and the thread must be joined before it
    // goes out of scope, or std::terminate is called. That is why no fatal assertion, which would
    // return early, stands between here and the join.
    std::thread later([&] {
        // The pause gives the main thread time to enter the receive, so that the datagram normally
        // lands during the wait and not before it.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sender.send_to(ep.port, "late", 4);
    });
    char buffer[8];
    OrbNetAddr from = marked_report();
    auto start = Clock::now();
    int n = OrbNetDgRecv(ep.handle, buffer, sizeof buffer, &from, 10);
    double took = seconds_since(start);
    later.join();
    EXPECT_EQ(n, 4);
    EXPECT_EQ(from.port, sender.port);
    // 8 seconds is below the limit of 10, so a receive that sat out its full limit would fail here
    // even if it returned the data.
    EXPECT_LT(took, 8.0) << "the wait ends with the datagram, not with the limit";
}

TEST_F(DgRecv, NegativeLimitFailsAndLeavesTheDatagram) {
    ASSERT_TRUE(sender.send_to(ep.port, "abc", 3));
    ASSERT_TRUE(datagram_waiting(ep.handle));
    char buffer[8];
    EXPECT_EQ(OrbNetDgRecv(ep.handle, buffer, sizeof buffer, nullptr, -1), -1);
    // A second receive that does not wait gets the 3 bytes, which proves that the refused call
    // took nothing from the queue.
    EXPECT_EQ(OrbNetDgRecv(ep.handle, buffer, sizeof buffer, nullptr, 0), 3);
}

TEST_F(DgRecv, WaitsOnDescriptorNumbersAbove1024) {
    // A select() descriptor set commonly has room for numbers 0 to 1023 only. This test puts a
    // socket beyond that range, to show that the timed wait does not depend on such a set.
    if (!orbtest::sockets_are_small_numbers())
        GTEST_SKIP() << "sockets here are handles, not small descriptor numbers";
    orbtest::DescriptorBallast ballast;
    const std::string why = ballast.fill(1100, 16);
    // The text is the reason why the descriptors could not be taken up, for instance under a low
    // process limit, and it becomes the skip message.
    if (!why.empty()) GTEST_SKIP() << why;
    DgEndpoint high;  // opened after the ballast: its socket is numbered above it
    ASSERT_NE(high.handle, nullptr);
    // Checks that the ballast had its effect; with a low number the receives below would pass
    // without testing anything.
    ASSERT_GT(high.handle->socket, 1024u);

    char buffer[8];
    // Both outcomes of the wait are tried on the high descriptor: first nothing queued, then a
    // datagram of 4 bytes.
    EXPECT_EQ(OrbNetDgRecv(high.handle, buffer, sizeof buffer, nullptr, 0), -2);
    ASSERT_TRUE(sender.send_to(high.port, "high", 4));
    OrbNetAddr from = marked_report();
    EXPECT_EQ(OrbNetDgRecv(high.handle, buffer, sizeof buffer, &from, 5), 4);
    EXPECT_EQ(from.port, sender.port);
}

// ---- Datagrams that do not fit -----------------------------------------------

struct FitCase {
    const char* name;
    std::size_t length;  // of the datagram
    int size;            // the caller's buffer
    // What the receive must return: the datagram's length when it fits, -1 when it does not.
    int result;
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

// Uses WithParamInterface and not TestWithParam, because the latter also derives from
// testing::Test, and DgRecv already brings that base in.
class DgRecvFit : public DgRecv, public ::testing::WithParamInterface<FitCase> {};

TEST_P(DgRecvFit, LongerThanTheBufferFailsWithoutAReport) {
    const FitCase& c = GetParam();
    std::vector<char> payload = pattern(c.length);
    ASSERT_TRUE(sender.send_to(ep.port, payload.data(), payload.size()));

    // Eight guard bytes follow the size that the call is told about. For a size of 9 the vector
    // holds 17 bytes, and indexes 9 to 16 must stay '#'. The guard also gives a size of 0 a real
    // pointer, so that case tests the size and not a null buffer.
    std::vector<char> buffer(static_cast<std::size_t>(c.size) + 8, '#');
    OrbNetAddr from = marked_report();
    EXPECT_EQ(OrbNetDgRecv(ep.handle, buffer.data(), c.size, &from, 5), c.result);
    // Only the bytes past the given size are checked; a receive that fails for lack of room may
    // still have filled the bytes before it.
    for (std::size_t i = static_cast<std::size_t>(c.size); i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], '#') << "byte " << i << " lies beyond the size given";
    }
    if (c.result < 0) {
        EXPECT_TRUE(untouched(from)) << "no report after a failed receive";
        // The limit of 0 makes this answer at once: -2 says that the queue is empty, while another
        // -1 would mean that the same datagram was met again.
        EXPECT_EQ(OrbNetDgRecv(ep.handle, buffer.data(), c.size, &from, 0), -2)
            << "the datagram that did not fit is gone, not left for the next call";
    } else {
        EXPECT_EQ(from.port, sender.port);
    }
}

// The rows stand on both sides of the boundary: 10 bytes into 9 fail and 10 into 10 fit, then 1
// byte into 0 fails and 0 into 0 succeeds with a result of 0.
INSTANTIATE_TEST_SUITE_P(
    Table, DgRecvFit,
    ::testing::Values(FitCase{"OneByteTooLong", 10, 9, -1},
                      FitCase{"ExactFit", 10, 10, 10},
                      FitCase{"AnyByteIntoNone", 1, 0, -1},
                      FitCase{"EmptyIntoNone", 0, 0, 0}),
    [](const ::testing::TestParamInfo<FitCase>& i) { return std::string(i.param.name); });

// ---- Refusals before the socket is touched -------------------------------------

TEST_F(DgRecv, RefusesAbsentEndpointsAndBadArgumentsWithoutTakingTheDatagram) {
    // A datagram longer than the caller's 8-byte heap buffer, which has
    // guard bytes after it: a size taken as an unsigned length would let
    // the receive write the whole datagram over them.
    const std::vector<char> payload = pattern(64);
    ASSERT_TRUE(sender.send_to(ep.port, payload.data(), payload.size()));
    ASSERT_TRUE(datagram_waiting(ep.handle));

    OrbNetEndpoint no_socket{};
    no_socket.socket = ORBNET_NO_SOCKET;
    struct Refused {
        const char* name;
        OrbNetHandle handle;
        bool null_buffer;
        int size;
    };
    const Refused cases[] = {
        {"null handle", ORBNET_FAILED, false, 8},
        {"handle -1", ORBNET_TIMED_OUT, false, 8},
        {"handle -2", ORBNET_INVALID, false, 8},
        {"record without a socket", &no_socket, false, 8},
        {"null buffer", ep.handle, true, 8},
        {"negative size", ep.handle, false, -1},
        {"most negative size", ep.handle, false, INT_MIN},
    };
    const std::vector<char> untouched_buffer(8 + 128, '#');
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> buffer = untouched_buffer;
        OrbNetAddr from = marked_report();
        EXPECT_EQ(OrbNetDgRecv(c.handle, c.null_buffer ? nullptr : buffer.data(), c.size, &from, 1), -1);
        EXPECT_TRUE(untouched(from));
        EXPECT_TRUE(buffer == untouched_buffer) << "nothing written into the buffer or the guard bytes after it";
    }
    std::vector<char> buffer(payload.size());
    EXPECT_EQ(OrbNetDgRecv(ep.handle, buffer.data(), static_cast<int>(buffer.size()), nullptr, 0), 64)
        << "the datagram is still there";
    EXPECT_TRUE(buffer == payload);
}

TEST(DgStop, IgnoresSentinelHandles) {
    // Comparing the count before and after shows a descriptor closed by mistake as well as one
    // left open.
    const int before = orbtest::open_handle_count();
    for (OrbNetHandle h : {ORBNET_FAILED, ORBNET_TIMED_OUT, ORBNET_INVALID}) OrbNetServerDgStop(h);
    EXPECT_EQ(orbtest::open_handle_count(), before);
}

// ---- Faults inside the receive --------------------------------------------------

TEST_F(DgRecv, ReportThatFaultsIsAFailure) {
    for (void* bad : {orbtest::unmapped_page(), orbtest::noaccess_page()}) {
        if (!bad) continue;  // no unmapped page: skipped below
        ASSERT_TRUE(sender.send_to(ep.port, "abc", 3));
        ASSERT_TRUE(datagram_waiting(ep.handle));
        char buffer[8];
        EXPECT_EQ(OrbNetDgRecv(ep.handle, buffer, sizeof buffer, static_cast<OrbNetAddr*>(bad), 1), -1);
    }
    // The endpoint still works afterwards.
    ASSERT_TRUE(sender.send_to(ep.port, "ok", 2));
    char buffer[8];
    EXPECT_EQ(OrbNetDgRecv(ep.handle, buffer, sizeof buffer, nullptr, 5), 2);
    if (!orbtest::unmapped_page()) GTEST_SKIP() << "the unmapped page's case: " << orbtest::kNoUnmappedPage;
}

TEST_F(DgRecv, BufferThatFaultsIsAFailure) {
    ASSERT_TRUE(sender.send_to(ep.port, "abc", 3));
    ASSERT_TRUE(datagram_waiting(ep.handle));
    OrbNetAddr from = marked_report();
    // The size of 8 would hold the 3 bytes, so the failure comes from the memory and not from a
    // datagram that is too long.
    EXPECT_EQ(OrbNetDgRecv(ep.handle, static_cast<char*>(orbtest::noaccess_page()), 8, &from, 1), -1);
    EXPECT_TRUE(untouched(from));
}

// ---- Opening and closing endpoints ------------------------------------------------

struct BoundCase {
    const char* name;
    const char* host;
    const char* text;  // the record's address as dotted text
};
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class DgStartRecord : public ::testing::TestWithParam<BoundCase> {};

TEST_P(DgStartRecord, RecordHoldsTheAddressAsBound) {
    const BoundCase& c = GetParam();
    const int before = orbtest::open_handle_count();
    OrbNetHandle h = OrbNetServerDgStart(addr(c.host, 0));
    ASSERT_NE(h, nullptr);
    // 2 is AF_INET, the IPv4 address family.
    EXPECT_EQ(h->address.family, 2);
    EXPECT_EQ(h->address.port, 0) << "port 0 stays 0 in the record";
    EXPECT_NE(orbtest::local_port(h), 0) << "though the system chose a port";
    char text[16];
    ASSERT_EQ(OrbNetGetConnectedHostName(h, text), 1);
    EXPECT_STREQ(text, c.text);
    OrbNetServerDgStop(h);
    EXPECT_EQ(orbtest::open_handle_count(), before) << "stop closes the socket";
}

INSTANTIATE_TEST_SUITE_P(Table, DgStartRecord,
                         ::testing::Values(BoundCase{"AnyAddress", "", "0.0.0.0"},
                                           BoundCase{"Dotted", "127.0.0.1", "127.0.0.1"},
                                           BoundCase{"Name", "localhost", "127.0.0.1"}),
                         [](const ::testing::TestParamInfo<BoundCase>& i) { return std::string(i.param.name); });

TEST(DgStart, RecordKeepsAGivenPort) {
    // The inner block ends the probe's life before the endpoint asks for the same port; while the
    // probe held it, the start would fail as in PortAlreadyHeldFails.
    int port = 0;
    {
        RawDatagram probe;  // a port that was free a moment ago
        ASSERT_NE(probe.sock, platform::kNoSocket);
        port = probe.port;
    }
    OrbNetHandle h = OrbNetServerDgStart(addr("127.0.0.1", port));
    ASSERT_NE(h, nullptr);
    // The record keeps the port in network order, so it is converted before comparing: on a
    // little-endian machine port 8080, 0x1F90, is stored as 0x901F.
    EXPECT_EQ(record_port(h), port);
    // Asks the socket itself, so the record and the real binding are checked separately.
    EXPECT_EQ(orbtest::local_port(h), port);
    OrbNetServerDgStop(h);
}

TEST(DgStart, PortAlreadyHeldFails) {
    // Both holders live until the end of the test, which keeps their ports taken while the loop
    // tries to bind them again.
    RawDatagram raw_holder;
    DgEndpoint any_holder("");
    ASSERT_NE(raw_holder.sock, platform::kNoSocket);
    ASSERT_NE(any_holder.handle, nullptr);
    struct Held {
        const char* name;
        const char* host;
        int port;
    };
    const Held cases[] = {
        {"127.0.0.1 held by a raw socket", "127.0.0.1", raw_holder.port},
        {"any address held by an endpoint", "", any_holder.port},
    };
    for (const Held& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = orbtest::open_handle_count();
        EXPECT_EQ(OrbNetServerDgStart(addr(c.host, c.port)), nullptr);
        EXPECT_EQ(orbtest::open_handle_count(), before) << "the socket of the failed start is closed";
    }
}

// Host texts that give no address, for a receiving endpoint and a send alike.
OrbNetAddr unterminated_host() {
    OrbNetAddr a;
    // Code that treats the field as a C string would run on past its end, so the conversion has to
    // respect the field's size.
    std::memset(a.host, '1', sizeof a.host);  // digits only, and no NUL anywhere
    a.port = 9;
    return a;
}

struct NoAddressCase {
    const char* name;
    OrbNetAddr address;
};

// Shared by the endpoint and send tests, so a row added here must fail for both. Names under
// .invalid are reserved never to resolve, and 256 is one more than a dotted part can hold.
const NoAddressCase kNoAddress[] = {
    // The conversion's error value is also the broadcast text, which is refused.
    {"broadcast text", addr("255.255.255.255", 9)},
    {"unresolvable name", addr("no-such-host.invalid", 9)},
    {"dotted text that does not convert", addr("256.1.2.3", 9)},
    {"host field without a NUL", unterminated_host()},
};

TEST(DgStart, HostWithoutAnAddressFailsAndClosesTheSocket) {
    for (const NoAddressCase& c : kNoAddress) {
        SCOPED_TRACE(c.name);
        const int before = orbtest::open_handle_count();
        EXPECT_EQ(OrbNetServerDgStart(c.address), nullptr);
        EXPECT_EQ(orbtest::open_handle_count(), before);
    }
}

// ---- One-shot sends ------------------------------------------------------------------

struct SendCase {
    const char* name;
    const char* host;
    std::size_t length;
};
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

class DgSendTo : public ::testing::TestWithParam<SendCase> {};

TEST_P(DgSendTo, ArrivesFromAFreshPortAndLeavesNoSocket) {
    const SendCase& c = GetParam();
    DgEndpoint ep;
    ASSERT_NE(ep.handle, nullptr);
    std::vector<char> payload = pattern(c.length);
    // Counted after the endpoint is open, so the only descriptor that can change the count is one
    // the send made.
    const int before = orbtest::open_handle_count();
    EXPECT_EQ(OrbNetDgSend(addr(c.host, ep.port), payload.data(), static_cast<int>(c.length)),
              static_cast<int>(c.length));
    EXPECT_EQ(orbtest::open_handle_count(), before) << "the send's own socket is closed";

    // The extra 8 bytes leave room to spare and give the empty case a buffer that is not null.
    std::vector<char> buffer(c.length + 8);
    OrbNetAddr from = marked_report();
    // The sending socket is already closed by now; the datagram waits in the receiver's queue and
    // still carries the sender's address.
    ASSERT_EQ(OrbNetDgRecv(ep.handle, buffer.data(), static_cast<int>(buffer.size()), &from, 5),
              static_cast<int>(c.length));
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), buffer.begin()));  // no null memcmp when empty
    EXPECT_STREQ(from.host, "127.0.0.1");
    EXPECT_NE(from.port, 0);
    EXPECT_NE(from.port, ep.port) << "never from the receiving endpoint's port";
}

INSTANTIATE_TEST_SUITE_P(Table, DgSendTo,
                         ::testing::Values(SendCase{"Dotted", "127.0.0.1", 7},
                                           SendCase{"Name", "localhost", 7},
                                           // An empty datagram is sent and counted as 0 bytes.
                                           SendCase{"Empty", "127.0.0.1", 0}),
                         [](const ::testing::TestParamInfo<SendCase>& i) { return std::string(i.param.name); });

TEST(DgSend, DestinationWithoutAnAddressFailsAndClosesTheSocket) {
    for (const NoAddressCase& c : kNoAddress) {
        SCOPED_TRACE(c.name);
        const int before = orbtest::open_handle_count();
        EXPECT_EQ(OrbNetDgSend(c.address, "x", 1), -1);
        EXPECT_EQ(orbtest::open_handle_count(), before);
    }
}

// Data the send call cannot take fails in that call, whether the datagram
// was addressed or broadcast (nothing leaves: the bytes are never read).
TEST(DgSend, UnsendableDataFailsAndClosesTheSocket) {
    DgEndpoint ep;
    ASSERT_NE(ep.handle, nullptr);
    struct Unsendable {
        const char* name;
        const void* data;
        int length;
    };
    std::vector<Unsendable> data = {
        {"null data", nullptr, 5},
        {"negative length", "abc", -1},
    };
    data.push_back({"data without access", orbtest::noaccess_page(), 5});
    // Three kinds of data for each of two hosts make six sends, and each must fail with the
    // descriptor count unchanged.
    for (const char* host : {"127.0.0.1", ""}) {
        for (const Unsendable& d : data) {
            SCOPED_TRACE(std::string(d.name) + " to host '" + host + "'");
            const int before = orbtest::open_handle_count();
            EXPECT_EQ(OrbNetDgSend(addr(host, ep.port), d.data, d.length), -1);
            EXPECT_EQ(orbtest::open_handle_count(), before);
        }
    }
    char buffer[8];
    // Every send above was aimed at this endpoint's port, so a datagram that slipped out to it
    // would give a result of 0 or more here, not -2.
    EXPECT_EQ(OrbNetDgRecv(ep.handle, buffer, sizeof buffer, nullptr, 0), -2) << "nothing arrived";
}

}  // namespace
