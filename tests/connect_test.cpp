// Opening, accepting and closing stream endpoints.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "frame/address.h"
#include "support/export_cases.h"
#include "support/support.h"

using orbtest::addr;

namespace {

using orbtest::Clock;
using orbtest::seconds_since;

TEST(Connect, ReachesAListenerAndTheServerSeesTheClient) {
    orbtest::Listener l;
    ASSERT_NE(l.handle, nullptr);
    EXPECT_EQ(l.handle->address.port, 0) << "the record keeps the port as given";

    OrbNetHandle client = OrbNetConnect(addr("127.0.0.1", l.port), 5);
    ASSERT_NE(client, nullptr);
    ASSERT_NE(client, ORBNET_TIMED_OUT);
    EXPECT_EQ(orbtest::local_port(client) != 0, true);
    EXPECT_EQ(client->address.family, 2);

    OrbNetHandle accepted = OrbNetServerWaitForConnection(l.handle, 0);
    ASSERT_NE(accepted, nullptr) << "a pending connection is taken even with a limit of 0";
    ASSERT_NE(accepted, ORBNET_TIMED_OUT);
    char text[16];
    ASSERT_EQ(OrbNetGetConnectedHostName(accepted, text), 1);
    EXPECT_STREQ(text, "127.0.0.1");
    int client_port = orbtest::local_port(client);
    EXPECT_EQ(orbnet::from_network16(static_cast<std::uint16_t>(accepted->address.port)), client_port)
        << "the accepted record holds the client's address";

    OrbNetCloseConnection(accepted);
    OrbNetCloseConnection(client);
}

TEST(Connect, ByNameAndTheListenerStaysOpenForMore) {
    orbtest::Listener l;
    ASSERT_NE(l.handle, nullptr);
    for (int i = 0; i < 3; ++i) {
        OrbNetHandle c = OrbNetConnect(addr("localhost", l.port), 5);
        ASSERT_NE(c, nullptr);
        ASSERT_NE(c, ORBNET_TIMED_OUT);
        OrbNetHandle s = OrbNetServerWaitForConnection(l.handle, 5);
        ASSERT_NE(s, nullptr);
        ASSERT_NE(s, ORBNET_TIMED_OUT);
        OrbNetCloseConnection(s);
        OrbNetCloseConnection(c);
    }
}

// At once on the stacks this runs on (Linux, and wine over Linux's). Real
// Windows retries a refusal first (docs/platform.md, "refused connect"),
// within this limit of 5 seconds, so there it still gives 0.
TEST(Connect, RefusedIsAFailureAtOnce) {
    int port = orbtest::closed_port();
    ASSERT_NE(port, 0);
    auto start = Clock::now();
    EXPECT_EQ(OrbNetConnect(addr("127.0.0.1", port), 5), nullptr);
    EXPECT_LT(seconds_since(start), 4.0) << "a refusal ends the wait, it does not run out the limit";
}

TEST(Connect, UnresolvableNameFailsWithoutWaiting) {
    auto start = Clock::now();
    EXPECT_EQ(OrbNetConnect(addr("no-such-host.invalid", 80), 30), nullptr);
    EXPECT_LT(seconds_since(start), 20.0);
}

TEST(Connect, NegativeLimitFails) {
    orbtest::Listener l;
    ASSERT_NE(l.handle, nullptr);
    EXPECT_EQ(OrbNetConnect(addr("127.0.0.1", l.port), -1), nullptr);
}

// A listener whose backlog is full takes no more connections: attempts to
// it stay unanswered, which is a connect that runs out its time limit.
TEST(Connect, UnansweredAttemptTimesOutWithinTheLimit) {
    orbtest::RawListener full(1);
    ASSERT_NE(full.sock, orbtest::platform::kNoSocket);
    std::vector<OrbNetHandle> queued;
    bool timed_out = false;
    double took = 0;
    for (int i = 0; i < 16 && !timed_out; ++i) {
        auto start = Clock::now();
        OrbNetHandle h = OrbNetConnect(addr("127.0.0.1", full.port), 1);
        took = seconds_since(start);
        if (h == ORBNET_TIMED_OUT) timed_out = true;
        else if (h) queued.push_back(h);
        else break;
    }
    if (timed_out) {
        EXPECT_GE(took, 0.9);
        EXPECT_LT(took, 4.0);
        // A limit of 0 is one look without waiting: it ends before the
        // limit of 1 s just waited out.
        const int before = orbtest::open_handle_count();
        auto start = Clock::now();
        EXPECT_EQ(OrbNetConnect(addr("127.0.0.1", full.port), 0), ORBNET_TIMED_OUT);
        EXPECT_LT(seconds_since(start), took) << "a limit of 0 waited as long as a limit of 1 s";
        EXPECT_EQ(orbtest::open_handle_count(), before) << "the timed-out socket is closed";
    }
    for (OrbNetHandle h : queued) OrbNetCloseConnection(h);
    if (!timed_out) GTEST_SKIP() << "this network stack answers connection attempts beyond the backlog";
}

TEST(Accept, NothingPendingTimesOut) {
    orbtest::Listener l;
    ASSERT_NE(l.handle, nullptr);
    auto start = Clock::now();
    EXPECT_EQ(OrbNetServerWaitForConnection(l.handle, 0), ORBNET_TIMED_OUT);
    const double took_zero = seconds_since(start);

    start = Clock::now();
    EXPECT_EQ(OrbNetServerWaitForConnection(l.handle, 1), ORBNET_TIMED_OUT);
    double took = seconds_since(start);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 4.0);
    EXPECT_LT(took_zero, took) << "a limit of 0 waited as long as a limit of 1 s";
}

// Connect and end at once, in order or with a reset: the listener sees
// readiness for a connection that may be gone when the accept comes (wine
// then fails the accept with WSAENOTCONN). Either the ended connection is
// accepted or the wait goes on to its limit; it never fails.
TEST(Accept, ConnectionThatVanishesBeforeTheAcceptDoesNotFailTheWait) {
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "orderly end");
        orbtest::Listener l;
        ASSERT_NE(l.handle, nullptr);
        {
            orbtest::RawPeer p = orbtest::raw_connect(l.port);
            ASSERT_NE(p.sock, orbtest::platform::kNoSocket);
            if (reset) {
                ASSERT_TRUE(orbtest::reset_on_close(p.sock));
            }
        }
        auto start = Clock::now();
        OrbNetHandle h = OrbNetServerWaitForConnection(l.handle, 1);
        EXPECT_LT(seconds_since(start), 4.0);
        if (h != ORBNET_TIMED_OUT) {
            ASSERT_NE(h, nullptr) << "either the ended connection is accepted or the wait times out";
            OrbNetCloseConnection(h);
        }
    }
}

TEST(ServerStart, PortAlreadyHeldFails) {
    orbtest::Listener l;
    ASSERT_NE(l.handle, nullptr);
    EXPECT_EQ(OrbNetServerStart(addr("127.0.0.1", l.port)), nullptr);
    EXPECT_EQ(OrbNetServerStart(addr("no-such-host.invalid", 0)), nullptr);
}

// Every export that takes a handle, called with h: true when it refused it
// (the release operations only have to return). buf and ip must be left as
// they were.
struct HandleTaking {
    const char* name;
    std::function<bool(OrbNetHandle h, char* buf, uint32_t* ip)> refuses;
};
const HandleTaking kHandleTaking[] = {
    {"OrbNetServerWaitForConnection", [](OrbNetHandle h, char*, uint32_t*) {
         return OrbNetServerWaitForConnection(h, 0) == nullptr;
     }},
    {"OrbNetGetConnectedHostName", [](OrbNetHandle h, char* buf, uint32_t*) {
         return OrbNetGetConnectedHostName(h, buf) == 0;
     }},
    {"OrbNetGetConnectedHostIP", [](OrbNetHandle h, char*, uint32_t* ip) {
         return OrbNetGetConnectedHostIP(h, ip) == 0;
     }},
    {"OrbNetRecv", [](OrbNetHandle h, char* buf, uint32_t*) { return OrbNetRecv(h, buf, 4, 1) == -1; }},
    {"OrbNetRecvBuffer", [](OrbNetHandle h, char* buf, uint32_t*) { return OrbNetRecvBuffer(h, buf, 4, 1) == -1; }},
    {"OrbNetSend", [](OrbNetHandle h, char* buf, uint32_t*) { return OrbNetSend(h, buf, 4, 1) == -1; }},
    {"OrbNetSendBuffer", [](OrbNetHandle h, char* buf, uint32_t*) { return OrbNetSendBuffer(h, buf, 4, 1) == -1; }},
    {"OrbNetSendRetCode", [](OrbNetHandle h, char*, uint32_t*) { return OrbNetSendRetCode(h, 5) == -1; }},
    {"OrbNetRecvRetCode", [](OrbNetHandle h, char*, uint32_t*) { return OrbNetRecvRetCode(h) == -1; }},
    {"OrbNetDgRecv", [](OrbNetHandle h, char* buf, uint32_t*) {
         return OrbNetDgRecv(h, buf, 4, nullptr, 0) == -1;
     }},
    {"OrbNetServerStop", [](OrbNetHandle h, char*, uint32_t*) { return OrbNetServerStop(h), true; }},
    {"OrbNetCloseConnection", [](OrbNetHandle h, char*, uint32_t*) { return OrbNetCloseConnection(h), true; }},
    {"OrbNetServerDgStop", [](OrbNetHandle h, char*, uint32_t*) { return OrbNetServerDgStop(h), true; }},
};

TEST(Sentinels, EveryHandleTakingOperationRefusesThem) {
    const OrbNetHandle sentinels[] = {ORBNET_FAILED, ORBNET_TIMED_OUT, ORBNET_INVALID};
    for (OrbNetHandle h : sentinels) {
        SCOPED_TRACE(reinterpret_cast<intptr_t>(h));
        char buf[16] = "x";
        uint32_t ip = 7;
        for (const HandleTaking& op : kHandleTaking) EXPECT_TRUE(op.refuses(h, buf, &ip)) << op.name;
        EXPECT_STREQ(buf, "x");
        EXPECT_EQ(ip, 7u);
    }
}

// Every export that takes a handle is in the table above.
TEST(Sentinels, TableCoversEveryExportTakingAHandle) {
    std::vector<std::string> names;
    for (const HandleTaking& op : kHandleTaking) names.push_back(op.name);
    const char* const kNoHandle = "takes no handle";
    EXPECT_EQ(orbtest::check_against_exports(names,
                                             {
                                                 {"OrbNetInit", kNoHandle},
                                                 {"OrbNetDone", kNoHandle},
                                                 {"OrbNetReadToFile", kNoHandle},
                                                 {"OrbNetSendFile", kNoHandle},
                                                 {"FillAddr", kNoHandle},
                                                 {"constr_name", kNoHandle},
                                                 {"OrbNetGetFullHostName", kNoHandle},
                                                 {"OrbNetIP2Name", kNoHandle},
                                                 {"OrbNetConnect", "returns a handle, takes none"},
                                                 {"OrbNetServerStart", "returns a handle, takes none"},
                                                 {"OrbNetServerDgStart", "returns a handle, takes none"},
                                                 {"OrbNetDgSend", kNoHandle},
                                             }),
              "");
}

TEST(Sentinels, RecordWithoutSocketIsRefused) {
    OrbNetEndpoint e{};
    e.socket = ORBNET_NO_SOCKET;
    char buf[4];
    EXPECT_EQ(OrbNetServerWaitForConnection(&e, 0), nullptr);
    EXPECT_EQ(OrbNetRecv(&e, buf, 4, 1), -1);
    EXPECT_EQ(OrbNetSend(&e, buf, 4, 1), -1);
    EXPECT_EQ(OrbNetDgRecv(&e, buf, 4, nullptr, 0), -1);
}

}  // namespace
