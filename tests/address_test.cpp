// Address records, socket addresses from host text, and the name queries.
#include <cstdint>
#include <cstring>
#include <string>

#include "support/support.h"

using orbtest::addr;

namespace {

// The sixteen bytes of a sockaddr_in kept raw so each offset can be checked: family at 0 and 1,
// port at 2 and 3, address at 4 to 7, reserved bytes at 8 to 15.
struct SockAddrBytes {
    unsigned char b[16];
};

// Returns the whole buffer by value and the result of constr_name through found, so a test can
// check the bytes even when the host was not found.
SockAddrBytes fill(const char* host, int port, int* found) {
    SockAddrBytes out;
    std::memset(out.b, 0xAA, sizeof out.b);  // shows which bytes were written
    *found = constr_name(reinterpret_cast<struct sockaddr_in*>(out.b), host, port);
    return out;
}

struct ConstrCase {
    const char* name;  // the case's name in the test list
    const char* host;
    int port;
    int found;
    // In the order the bytes lie in memory. A host that is not found expects four zeros, so the
    // 0xAA fill must have been overwritten there too.
    unsigned char address[4];
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name on a failure,
// instead of a dump of the struct's bytes.
void PrintTo(const ConstrCase& c, std::ostream* os) { *os << c.name; }

class ConstrName : public ::testing::TestWithParam<ConstrCase> {};

TEST_P(ConstrName, FillsFamilyPortAndAddress) {
    const ConstrCase& c = GetParam();
    int found = -1;
    SockAddrBytes out = fill(c.host, c.port, &found);
    EXPECT_EQ(found, c.found);
    // The family is in the machine's own order, as the system's
    // sockaddr_in holds it (big-endian machines put the 2 second).
    std::uint16_t family = 0;
    // Copied out rather than read through a cast pointer, which would break the aliasing rules.
    std::memcpy(&family, out.b, sizeof family);
    EXPECT_EQ(family, 2) << "family AF_INET, host order";
    // The port is stored high byte first: 0x1F90 gives 0x1F then 0x90, and 0x12345 loses its top
    // bit to give 0x23 then 0x45.
    EXPECT_EQ(out.b[2], (c.port >> 8) & 0xFF) << "port is set whether or not found";
    EXPECT_EQ(out.b[3], c.port & 0xFF);
    EXPECT_EQ(0, std::memcmp(out.b + 4, c.address, 4));
    for (int i = 8; i < 16; ++i) EXPECT_EQ(out.b[i], 0xAA) << "reserved byte " << i << " untouched";
}

// The text 999 is read as one 32-bit number, and 3 * 256 + 231 = 999 gives 0.0.3.231. The case
// names become parts of test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, ConstrName,
    ::testing::Values(ConstrCase{"Dotted", "127.0.0.1", 80, 1, {127, 0, 0, 1}},
                      ConstrCase{"EmptyHost", "", 700, 1, {0, 0, 0, 0}},
                      ConstrCase{"NullHost", nullptr, 700, 1, {0, 0, 0, 0}},
                      ConstrCase{"DottedOtherPort", "10.1.2.3", 0x1F90, 1, {10, 1, 2, 3}},
                      ConstrCase{"Name", "localhost", 1, 1, {127, 0, 0, 1}},
                      // The conversion's error value is also the broadcast text.
                      ConstrCase{"BroadcastText", "255.255.255.255", 9, 0, {0, 0, 0, 0}},
                      // Digits and dots only: always taken as dotted text.
                      ConstrCase{"DigitsOnly", "999", 9, 1, {0, 0, 3, 231}},
                      ConstrCase{"FiveParts", "1.2.3.4.5", 9, 0, {0, 0, 0, 0}},
                      // One letter sends it to the resolver, which knows no such host.
                      ConstrCase{"LetterAfterDigits", "1.2.3.4x", 9, 0, {0, 0, 0, 0}},
                      ConstrCase{"UnknownName", "no-such-host.invalid", 9, 0, {0, 0, 0, 0}},
                      // Only the low 16 bits of the port are used.
                      ConstrCase{"PortAbove16Bits", "127.0.0.1", 0x12345, 1, {127, 0, 0, 1}}),
    [](const ::testing::TestParamInfo<ConstrCase>& i) { return std::string(i.param.name); });

TEST(ConstrNameRefusals, NullOutWritesNothing) { EXPECT_EQ(constr_name(nullptr, "127.0.0.1", 80), 0); }

TEST(FillAddr, CopiesHostAndPort) {
    OrbNetAddr a;
    // The fill holds no zero byte, so the string comparison below also shows that FillAddr wrote
    // the terminator.
    std::memset(&a, 0x55, sizeof a);
    EXPECT_EQ(FillAddr(&a, "example.invalid", 4242), 0);
    EXPECT_STREQ(a.host, "example.invalid");
    EXPECT_EQ(a.port, 4242);
}

TEST(FillAddr, RefusalsLeaveTheRecordUntouched) {
    OrbNetAddr before;
    std::memset(&before, 0x55, sizeof before);
    OrbNetAddr a = before;

    EXPECT_EQ(FillAddr(&a, nullptr, 1), 0) << "null host: nothing to do, not a failure";
    EXPECT_EQ(0, std::memcmp(&a, &before, sizeof a));

    std::string longest(1023, 'h');
    std::string too_long(1024, 'h');
    EXPECT_EQ(FillAddr(&a, too_long.c_str(), 1), 1) << "1024 characters do not fit with the NUL";
    EXPECT_EQ(0, std::memcmp(&a, &before, sizeof a));

    // The record still holds the 0x55 fill here, so a length of exactly 1023 shows the terminator
    // landed right behind the last character.
    EXPECT_EQ(FillAddr(&a, longest.c_str(), 2), 0);
    EXPECT_EQ(std::strlen(a.host), 1023u);

    // A null record is a failure and gives 1, unlike the null host above, which gives 0.
    EXPECT_EQ(FillAddr(nullptr, "host", 1), 1);
}

TEST(FullHostName, KnownNameAndAddressAndFallback) {
    char out[1025];
    ASSERT_EQ(OrbNetGetFullHostName("localhost", out), 1);
    EXPECT_STRNE(out, "");

    // Clears the name left by the first query; otherwise the check for a non-empty result could
    // pass on old text.
    std::memset(out, 0, sizeof out);
    ASSERT_EQ(OrbNetGetFullHostName("127.0.0.1", out), 1);
    EXPECT_STRNE(out, "") << "reverse lookup, or the text itself";

    // An unknown name still returns 1, with the text given handed back as the result.
    ASSERT_EQ(OrbNetGetFullHostName("no-such-host.invalid", out), 1);
    EXPECT_STREQ(out, "no-such-host.invalid");
}

TEST(FullHostName, Refusals) {
    char out[64] = "untouched";
    EXPECT_EQ(OrbNetGetFullHostName(nullptr, out), 0);
    EXPECT_EQ(OrbNetGetFullHostName("", out), 0);
    EXPECT_EQ(OrbNetGetFullHostName("localhost", nullptr), 0);
    EXPECT_STREQ(out, "untouched");
}

TEST(IP2Name, NameOrDottedText) {
    const unsigned char loop[4] = {127, 0, 0, 1};
    uint32_t a;
    // Copying the bytes gives the value in network order on a machine of either byte order.
    std::memcpy(&a, loop, 4);
    const char* name = OrbNetIP2Name(a);
    ASSERT_NE(name, nullptr);
    // Which name loopback has depends on the machine's resolver, so only a non-empty text is
    // required.
    EXPECT_STRNE(name, "");

    // An address in the documentation range has no name: its dotted text.
    const unsigned char doc[4] = {192, 0, 2, 55};
    std::memcpy(&a, doc, 4);
    name = OrbNetIP2Name(a);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "192.0.2.55");
}

TEST(ConnectedHost, ListenerOnAnyAddressReportsZeros) {
    // Port 0 lets the system pick a free port, so the test cannot collide with a port in use.
    OrbNetHandle server = OrbNetServerStart(addr("", 0));
    ASSERT_NE(server, nullptr);
    // Room for the longest dotted text, 15 characters, and its terminator.
    char text[16];
    ASSERT_EQ(OrbNetGetConnectedHostName(server, text), 1);
    EXPECT_STREQ(text, "0.0.0.0");
    // Starts at a value other than the expected 0, so the check fails if the query writes nothing.
    uint32_t ip = 1;
    ASSERT_EQ(OrbNetGetConnectedHostIP(server, &ip), 1);
    EXPECT_EQ(ip, 0u);
    OrbNetServerStop(server);
}

// The listener has no peer; both queries answer from the address held in the handle's own record.
TEST(ConnectedHost, ReportsTheRecordsAddress) {
    OrbNetHandle server = OrbNetServerStart(addr("127.0.0.1", 0));
    ASSERT_NE(server, nullptr);
    char text[16];
    ASSERT_EQ(OrbNetGetConnectedHostName(server, text), 1);
    EXPECT_STREQ(text, "127.0.0.1");
    uint32_t ip = 0;
    ASSERT_EQ(OrbNetGetConnectedHostIP(server, &ip), 1);
    EXPECT_EQ(ip, server->address.addr) << "network byte order, as the record holds it";
    EXPECT_EQ(OrbNetGetConnectedHostName(server, nullptr), 0);
    EXPECT_EQ(OrbNetGetConnectedHostIP(server, nullptr), 0);
    // Comes last because the queries above need the live handle.
    OrbNetServerStop(server);
}

}  // namespace
