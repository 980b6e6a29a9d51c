// Every export that makes system calls, run with its n-th call failing or
// interrupted, or its n-th allocation refused, for n = 1, 2, ... until the
// export completes without reaching n: a failed call or a refused
// allocation gives the export's failure result (or, for a call whose result
// the library ignores by design, its success), an interrupted one changes
// nothing; the process lives and keeps exactly the handles and heap blocks
// it had.
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "support/export_cases.h"
#include "support/seam.h"
#include "support/support.h"

namespace orbtest {
namespace seam {

// Each fault by its name in the test list (gtest finds it beside Fault).
static const char* fault_name(Fault fault) {
    switch (fault) {
        case Fault::fail:
            return "Failing";
        case Fault::interrupt:
            return "Interrupted";
        default:
            return "OutOfMemory";
    }
}
static void PrintTo(Fault fault, std::ostream* os) { *os << fault_name(fault); }

}  // namespace seam
namespace {

using seam::Fault;

// No export makes anywhere near this many calls; a sweep that gets here
// has found a loop.
constexpr int kMaxCalls = 64;

// One run of an export with call number nth given the fault.
class Run {
public:
    Run(Fault fault, int nth) : fault_(fault), nth_(nth) {}

    // Runs the export with the seam armed; set-up and checks stay outside.
    template <class Export>
    auto armed(Export call) {
        seam::arm(nth_, fault_);
        auto result = call();
        counted_ = seam::disarm();
        return result;
    }

    bool reached() const { return counted_ >= nth_; }
    // The export was given a failure it reports (not one it may ignore).
    bool failed() const { return fault_ != Fault::interrupt && reached() && !seam::faulted_call_may_be_ignored(); }

    // Whether the export's result is the one this run must give: success,
    // or the failure result its header gives (failure_result: the result
    // is that one exactly, not merely something other than success).
    void expect_result(bool succeeded, bool failure_result) const {
        if (fault_ == Fault::interrupt || !reached()) {
            EXPECT_TRUE(succeeded) << where();
        } else if (!seam::faulted_call_may_be_ignored()) {
            EXPECT_FALSE(succeeded) << where();
            EXPECT_TRUE(failure_result) << "not the failure result, " << where();
        } else {
            EXPECT_TRUE(succeeded || failure_result) << "neither success nor the failure result, " << where();
        }
    }

    std::string where() const {
        return std::string(verb()) + std::to_string(nth_) +
               (reached() ? " (" + seam::faulted_call() + ")" : " (not reached)");
    }

private:
    const char* verb() const {
        switch (fault_) {
            case Fault::fail:
                return "failing call ";
            case Fault::interrupt:
                return "interrupting call ";
            default:
                return "refusing allocation ";
        }
    }

    Fault fault_;
    int nth_;
    int counted_ = 0;
};

using Scenario = std::function<void(Run&)>;

void sweep(Fault fault, const Scenario& scenario) {
    for (int nth = 1; nth <= kMaxCalls; ++nth) {
        const int before = open_handle_count();
        const long blocks_before = seam::live_blocks();
        Run run(fault, nth);
        scenario(run);
        EXPECT_EQ(open_handle_count(), before) << "handles after " << run.where();
        EXPECT_EQ(seam::live_blocks(), blocks_before) << "heap blocks after " << run.where();
        if (!run.reached()) return;
        if (::testing::Test::HasFailure()) return;  // one report per export is enough
    }
    ADD_FAILURE() << "the export made more than " << kMaxCalls << " calls";
}

bool is_handle(OrbNetHandle h) { return h != ORBNET_FAILED && h != ORBNET_TIMED_OUT && h != ORBNET_INVALID; }

const char kData[] = "0123456789abcdef";
constexpr int kDataSize = sizeof kData - 1;

// The scenarios, each a whole use of one export with what it needs around it.
// After a run, whatever the export reported: the endpoints used alongside
// still work.
void expect_connection_works(OrbNetHandle client, RawPeer& peer, const Run& run) {
    char buffer[kDataSize];
    ASSERT_TRUE(peer.send_all(kData, kDataSize)) << run.where();
    EXPECT_GT(OrbNetRecv(client, buffer, kDataSize, 5), 0) << "receiving after " << run.where();
    EXPECT_EQ(OrbNetSend(client, kData, kDataSize, 5), kDataSize) << "sending after " << run.where();
}

void expect_socket_layer_works(const Run& run) {
    OrbNetHandle h = OrbNetServerStart(addr("127.0.0.1", 0));
    EXPECT_TRUE(is_handle(h)) << "opening after " << run.where();
    if (is_handle(h)) OrbNetServerStop(h);
}

const struct {
    const char* name;
    Scenario run;
} kScenarios[] = {
    {"OrbNetInit",
     [](Run& run) {
         int r = run.armed([] { return OrbNetInit(); });
         run.expect_result(r == 1, r == 0);
         if (r == 1) {
             EXPECT_EQ(OrbNetDone(), 0) << run.where();
         }
         expect_socket_layer_works(run);
     }},
    {"OrbNetDone",
     [](Run& run) {
         ASSERT_EQ(OrbNetInit(), 1);
         int r = run.armed([] { return OrbNetDone(); });
         run.expect_result(r == 0, r == -1);
         // A stop that failed left the start in place: stop it now.
         if (r != 0) {
             EXPECT_EQ(OrbNetDone(), 0) << run.where();
         }
         expect_socket_layer_works(run);
     }},
    {"constr_name",
     [](Run& run) {
         OrbNetSockAddr out{};
         int r = run.armed([&] { return constr_name(reinterpret_cast<sockaddr_in*>(&out), "localhost", 7); });
         run.expect_result(r == 1 && out.addr != 0, r == 0 && out.addr == 0);
     }},
    {"OrbNetServerStop",
     [](Run& run) {
         OrbNetHandle h = OrbNetServerStart(addr("127.0.0.1", 0));
         ASSERT_TRUE(is_handle(h));
         run.armed([&] {
             OrbNetServerStop(h);
             return 0;
         });
     }},
    {"OrbNetServerDgStop",
     [](Run& run) {
         OrbNetHandle h = OrbNetServerDgStart(addr("127.0.0.1", 0));
         ASSERT_TRUE(is_handle(h));
         run.armed([&] {
             OrbNetServerDgStop(h);
             return 0;
         });
     }},
    {"OrbNetConnect",
     [](Run& run) {
         RawListener listener;
         OrbNetHandle h = run.armed([&] { return OrbNetConnect(addr("127.0.0.1", listener.port), 5); });
         run.expect_result(is_handle(h), h == ORBNET_FAILED);
         // A handle given back is a connection the peer accepted, whatever
         // the fault cut short on the way: its bytes reach that peer.
         if (is_handle(h)) {
             RawPeer accepted = listener.accept(5);
             ASSERT_NE(accepted.sock, platform::kNoSocket) << "no connection behind the handle, " << run.where();
             EXPECT_EQ(OrbNetSend(h, kData, kDataSize, 5), kDataSize) << run.where();
             char buffer[kDataSize];
             EXPECT_TRUE(accepted.recv_all(buffer, kDataSize, 5)) << run.where();
             OrbNetCloseConnection(h);
         }
     }},
    {"OrbNetServerStart",
     [](Run& run) {
         OrbNetHandle h = run.armed([&] { return OrbNetServerStart(addr("127.0.0.1", 0)); });
         run.expect_result(is_handle(h), h == ORBNET_FAILED);
         if (is_handle(h)) OrbNetServerStop(h);
     }},
    {"OrbNetServerWaitForConnection",
     [](Run& run) {
         Listener listener;
         RawPeer client = raw_connect(listener.port);
         OrbNetHandle h = run.armed([&] { return OrbNetServerWaitForConnection(listener.handle, 5); });
         run.expect_result(is_handle(h), h == ORBNET_FAILED);
         if (is_handle(h)) OrbNetCloseConnection(h);
         // A failed wait or accept leaves the connection queued for the next.
         // (A failure after the accept closes the connection it took.)
         const std::string call = seam::faulted_call();
         if (run.failed() && (call == "poll" || call == "select" || call == "accept4" || call == "accept")) {
             h = OrbNetServerWaitForConnection(listener.handle, 5);
             EXPECT_TRUE(is_handle(h)) << "accepting after " << run.where();
             if (is_handle(h)) OrbNetCloseConnection(h);
         }
     }},
    {"OrbNetCloseConnection",
     [](Run& run) {
         RawPeerPair pair;
         ASSERT_TRUE(is_handle(pair.client));
         run.armed([&] {
             OrbNetCloseConnection(pair.client);
             return 0;
         });
         pair.client = nullptr;
     }},
    {"OrbNetRecv",
     [](Run& run) {
         RawPeerPair pair;
         ASSERT_TRUE(pair.peer.send_all(kData, kDataSize));
         char buffer[kDataSize];
         int n = run.armed([&] { return OrbNetRecv(pair.client, buffer, kDataSize, 5); });
         run.expect_result(n > 0 && std::memcmp(buffer, kData, static_cast<std::size_t>(n)) == 0, n == -1);
         expect_connection_works(pair.client, pair.peer, run);
     }},
    {"OrbNetRecvBuffer",
     [](Run& run) {
         RawPeerPair pair;
         ASSERT_TRUE(pair.peer.send_all(kData, kDataSize));
         char buffer[kDataSize];
         int n = run.armed([&] { return OrbNetRecvBuffer(pair.client, buffer, kDataSize, 5); });
         run.expect_result(n == kDataSize && std::memcmp(buffer, kData, kDataSize) == 0, n == -1);
         expect_connection_works(pair.client, pair.peer, run);
     }},
    {"OrbNetSend",
     [](Run& run) {
         RawPeerPair pair;
         int n = run.armed([&] { return OrbNetSend(pair.client, kData, kDataSize, 5); });
         run.expect_result(n == kDataSize, n == -1);
         expect_connection_works(pair.client, pair.peer, run);
     }},
    {"OrbNetSendBuffer",
     [](Run& run) {
         RawPeerPair pair;
         int n = run.armed([&] { return OrbNetSendBuffer(pair.client, kData, kDataSize, 5); });
         run.expect_result(n == kDataSize, n == -1);
         if (n == kDataSize) {
             char buffer[kDataSize];
             EXPECT_TRUE(pair.peer.recv_all(buffer, kDataSize));
             EXPECT_EQ(std::memcmp(buffer, kData, kDataSize), 0);
         }
         expect_connection_works(pair.client, pair.peer, run);
     }},
    {"OrbNetSendRetCode and OrbNetRecvRetCode",
     [](Run& run) {
         Pair pair;
         ASSERT_TRUE(is_handle(pair.server));
         int sent = run.armed([&] { return OrbNetSendRetCode(pair.client, 1234); });
         run.expect_result(sent == 40, sent == -1);
         if (sent == 40) {
             EXPECT_EQ(OrbNetRecvRetCode(pair.server), 1234);
         } else {
             // Nothing of the message went out: the next one arrives alone.
             EXPECT_EQ(OrbNetSendRetCode(pair.client, 99), 40) << run.where();
             EXPECT_EQ(OrbNetRecvRetCode(pair.server), 99) << run.where();
         }
     }},
    {"OrbNetRecvRetCode",
     [](Run& run) {
         Pair pair;
         ASSERT_TRUE(is_handle(pair.server));
         ASSERT_EQ(OrbNetSendRetCode(pair.client, 4321), 40);
         int code = run.armed([&] { return OrbNetRecvRetCode(pair.server); });
         run.expect_result(code == 4321, code == -1);
     }},
    {"OrbNetServerDgStart",
     [](Run& run) {
         OrbNetHandle h = run.armed([&] { return OrbNetServerDgStart(addr("127.0.0.1", 0)); });
         run.expect_result(is_handle(h), h == ORBNET_FAILED);
         if (is_handle(h)) OrbNetServerDgStop(h);
     }},
    {"OrbNetDgRecv",
     [](Run& run) {
         DgEndpoint endpoint;
         RawDatagram sender;
         ASSERT_TRUE(sender.send_to(endpoint.port, kData, kDataSize));
         char buffer[64];
         OrbNetAddr from{};
         int n = run.armed([&] { return OrbNetDgRecv(endpoint.handle, buffer, sizeof buffer, &from, 5); });
         run.expect_result(n == kDataSize && from.port == sender.port, n == -1);
         // The endpoint still receives (what was left queued, or a new one).
         ASSERT_TRUE(sender.send_to(endpoint.port, kData, kDataSize));
         EXPECT_EQ(OrbNetDgRecv(endpoint.handle, buffer, sizeof buffer, nullptr, 5), kDataSize)
             << "receiving after " << run.where();
     }},
    {"OrbNetDgSend",
     [](Run& run) {
         RawDatagram receiver;
         int n = run.armed([&] { return OrbNetDgSend(addr("127.0.0.1", receiver.port), kData, kDataSize); });
         run.expect_result(n == kDataSize, n == -1);
         if (n == kDataSize) {
             char buffer[64];
             EXPECT_EQ(receiver.receive(buffer, sizeof buffer, 5), kDataSize);
         }
     }},
    {"OrbNetGetFullHostName",
     [](Run& run) {
         char out[1025] = "";
         int r = run.armed([&] { return OrbNetGetFullHostName("localhost", out); });
         // A lookup that fails gives the host text back: success either way.
         EXPECT_EQ(r, 1) << run.where();
         EXPECT_STRNE(out, "") << run.where();
     }},
    {"OrbNetIP2Name",
     [](Run& run) {
         const char* text = run.armed([&] { return OrbNetIP2Name(0x0100007Fu); });
         ASSERT_NE(text, nullptr) << run.where();
         EXPECT_STRNE(text, "") << run.where();
     }},
};

// Every export has its scenario above, or a word here why it needs none.
TEST(SweepScenarios, CoverEveryExportThatMakesCalls) {
    std::vector<std::string> names;
    for (const auto& scenario : kScenarios) names.push_back(scenario.name);
    EXPECT_EQ(check_against_exports(names,
                                    {
                                        {"OrbNetReadToFile", "a placeholder: returns 0 and makes no call"},
                                        {"OrbNetSendFile", "a placeholder: returns 0 and makes no call"},
                                        {"FillAddr", "copies text into a record: no call, no allocation"},
                                        {"OrbNetGetConnectedHostName",
                                         "reads the record; its calls, the per-thread text's, are "
                                         "OrbNetIP2Name's too"},
                                        {"OrbNetGetConnectedHostIP", "reads the record: no call, no allocation"},
                                    }),
              "");
}

class Sweep : public ::testing::TestWithParam<Fault> {};

TEST_P(Sweep, EveryCallOfEveryExport) {
    for (const auto& scenario : kScenarios) {
        SCOPED_TRACE(scenario.name);
        sweep(GetParam(), scenario.run);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, Sweep, ::testing::Values(Fault::fail, Fault::interrupt, Fault::no_memory),
                         [](const ::testing::TestParamInfo<Fault>& param) {
                             return std::string(seam::fault_name(param.param));
                         });

// A wait of 0 interrupted before it looked still finds what is pending.
TEST(Interrupted, ZeroLimitWaitsLookAgain) {
    Listener listener;
    RawPeer client = raw_connect(listener.port);
    DgEndpoint endpoint;
    RawDatagram sender;
    ASSERT_TRUE(sender.send_to(endpoint.port, kData, kDataSize));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // both queued

    seam::arm(1, Fault::interrupt);
    OrbNetHandle h = OrbNetServerWaitForConnection(listener.handle, 0);
    seam::disarm();
    EXPECT_TRUE(is_handle(h));
    OrbNetCloseConnection(h);

    // The readiness wait itself, interrupted before it looked (the exports
    // above may try their call first and never reach it on some platforms).
    seam::arm(1, Fault::interrupt);
    EXPECT_EQ(platform::wait_readable(endpoint.handle->socket, 0), platform::Ready::yes);
    EXPECT_EQ(seam::disarm(), 2) << "one interrupted look and one more";

    char buffer[64];
    seam::arm(1, Fault::interrupt);
    EXPECT_EQ(OrbNetDgRecv(endpoint.handle, buffer, sizeof buffer, nullptr, 0), kDataSize);
    seam::disarm();
}

}  // namespace
}  // namespace orbtest
