// Network faults: packets dropped on the way, a peer or the path resetting
// a connection in the middle of a transfer, a path that goes silent. Where
// the test may make its own network namespace the faults are made there
// with packet filter rules; a few are made on loopback alone.
#include <fcntl.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

using orbtest::addr;

namespace {

using orbtest::Clock;
using orbtest::seconds_since;

constexpr double kMargin = 3.0;  // seconds a time limit may be overrun by a busy machine

bool is_endpoint(OrbNetHandle h) { return h != ORBNET_FAILED && h != ORBNET_TIMED_OUT; }

// A network namespace of the test's own, entered by the calling thread only:
// the sockets it makes from then on, and the commands it runs, live there
// with nothing but a loopback device. Left when the object goes.
class NetNamespace {
public:
    // Empty on success, else why the namespace cannot be had.
    std::string enter() {
        if (::geteuid() != 0) return "needs root to make a network namespace";
        if (std::system("command -v ip >/dev/null 2>&1 && command -v nft >/dev/null 2>&1") != 0)
            return "needs the ip and nft tools (iproute2, nftables)";
        original_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
        if (original_ < 0) return "cannot open this thread's network namespace";
        if (::unshare(CLONE_NEWNET) != 0) {
            return std::string("unshare(CLONE_NEWNET) refused (") + std::strerror(errno) + "): no network namespaces here";
        }
        inside_ = true;
        std::string said;
        if (!run("ip link set lo up", &said)) return "cannot bring loopback up in a new namespace: " + said;
        if (!run("nft list ruleset", &said)) return "nft does not work in a new namespace: " + said;
        return "";
    }
    // Runs a shell command inside the namespace; true when it succeeded, else
    // said (when given) holds what it printed.
    bool run(const std::string& command, std::string* said = nullptr) { return orbtest::run_shell(command, said); }
    // Replaces the packet filter's rules with those of one input chain.
    bool filter(const std::string& rules) {
        FILE* nft = ::popen("nft -f - 2>/dev/null", "w");
        if (!nft) return false;
        std::fprintf(nft,
                     "flush ruleset\n"
                     "table inet orbfault {\n"
                     "  chain input {\n"
                     "    type filter hook input priority 0; policy accept;\n"
                     "%s\n"
                     "  }\n"
                     "}\n",
                     rules.c_str());
        return ::pclose(nft) == 0;
    }
    ~NetNamespace() {
        if (inside_) ::setns(original_, CLONE_NEWNET);
        if (original_ >= 0) ::close(original_);
    }

private:
    int original_ = -1;
    bool inside_ = false;
};

#define ENTER_NAMESPACE(ns)                                        \
    do {                                                           \
        const std::string why_not = (ns).enter();                  \
        if (!why_not.empty()) GTEST_SKIP() << why_not;             \
    } while (0)

std::vector<char> bulk(std::size_t size) { return std::vector<char>(size, 'b'); }

// Sends until told to stop or the connection fails; for the far side of a
// transfer whose path goes bad.
struct Streamer {
    std::atomic<bool> stop{false};
    std::thread thread;
    explicit Streamer(OrbNetHandle h) {
        thread = std::thread([this, h] {
            const auto data = bulk(16384);
            for (int i = 0; i < 100000 && !stop; ++i) {
                int r = OrbNetSend(h, data.data(), static_cast<unsigned>(data.size()), 1);
                if (r == -1) break;
            }
        });
    }
    ~Streamer() {
        stop = true;
        thread.join();
    }
};

TEST(NetFault, ConnectToAHostWhosePacketsAreDroppedTimesOut) {
    NetNamespace ns;
    ENTER_NAMESPACE(ns);
    ASSERT_TRUE(ns.filter("ip daddr 127.0.0.2 drop"));
    const int before = orbtest::open_handle_count();
    for (int limit : {1, 2}) {
        SCOPED_TRACE(limit);
        auto start = Clock::now();
        EXPECT_EQ(OrbNetConnect(addr("127.0.0.2", 9), limit), ORBNET_TIMED_OUT);
        const double took = seconds_since(start);
        EXPECT_GE(took, limit - 0.1);
        EXPECT_LT(took, limit + kMargin);
    }
    EXPECT_EQ(orbtest::open_handle_count(), before) << "the timed-out sockets are closed";
}

// A router on the way reports the host unreachable: the attempt ends then,
// without running out its limit.
TEST(NetFault, ConnectToAnUnreachableHostFailsWithoutWaiting) {
    NetNamespace ns;
    ENTER_NAMESPACE(ns);
    ASSERT_TRUE(ns.filter("ip daddr 127.0.0.3 reject with icmp type host-unreachable"));
    const int before = orbtest::open_handle_count();
    auto start = Clock::now();
    EXPECT_EQ(OrbNetConnect(addr("127.0.0.3", 9), 5), nullptr);
    EXPECT_LT(seconds_since(start), 4.0);
    EXPECT_EQ(orbtest::open_handle_count(), before);
}

// In a namespace with nothing but loopback no route leads anywhere else:
// the connect call fails at once, before any wait, and its socket goes.
TEST(NetFault, ConnectWithoutARouteFailsAtOnce) {
    NetNamespace ns;
    ENTER_NAMESPACE(ns);
    const int before = orbtest::open_handle_count();
    auto start = Clock::now();
    EXPECT_EQ(OrbNetConnect(addr("192.0.2.1", 9), 5), nullptr);  // documentation range, routed nowhere here
    EXPECT_LT(seconds_since(start), 4.0);
    EXPECT_EQ(orbtest::open_handle_count(), before);
}

// A reset sent by something on the path (a firewall rejecting the flow)
// while the library is receiving.
TEST(NetFault, ResetFromThePathMidTransferIsAFailure) {
    NetNamespace ns;
    ENTER_NAMESPACE(ns);
    ASSERT_TRUE(ns.filter(""));
    orbtest::Pair p;
    ASSERT_TRUE(is_endpoint(p.server));
    std::vector<char> buf(1 << 20);
    ASSERT_EQ(OrbNetSend(p.server, buf.data(), 1000, 2), 1000);
    ASSERT_EQ(OrbNetRecvBuffer(p.client, buf.data(), 1000, 2), 1000) << "the path works at first";
    {
        Streamer far(p.server);
        // Whatever the client sends now, its acknowledgements included, is
        // answered with a reset.
        ASSERT_TRUE(ns.filter("tcp sport " + std::to_string(orbtest::local_port(p.client)) + " reject with tcp reset"));
        auto start = Clock::now();
        int r = 0;
        for (int i = 0; i < 1000 && r >= 0; ++i) r = OrbNetRecvBuffer(p.client, buf.data(), 65536, 5);
        EXPECT_EQ(r, -1);
        EXPECT_LT(seconds_since(start), 5 + kMargin);
        EXPECT_EQ(OrbNetSendRetCode(p.client, 3), -1) << "the connection stays failed";
    }
}

TEST(NetFault, PathThatGoesSilentTimesOutBothWays) {
    NetNamespace ns;
    ENTER_NAMESPACE(ns);
    ASSERT_TRUE(ns.filter(""));
    orbtest::Pair p;
    ASSERT_TRUE(is_endpoint(p.server));
    ASSERT_EQ(OrbNetSendRetCode(p.server, 12), 40);
    ASSERT_EQ(OrbNetRecvRetCode(p.client), 12) << "the path works at first";
    // From now on nothing gets through in either direction.
    const std::string port = std::to_string(orbtest::local_port(p.client));
    ASSERT_TRUE(ns.filter("tcp sport " + port + " drop\n    tcp dport " + port + " drop"));

    char small[64];
    {
        Streamer far(p.server);  // sending into the void
        auto start = Clock::now();
        EXPECT_EQ(OrbNetRecv(p.client, small, sizeof small, 1), -2);
        double took = seconds_since(start);
        EXPECT_GE(took, 0.9);
        EXPECT_LT(took, 1 + kMargin);
    }
    // The send buffers fill without acknowledgements; then a send call
    // runs out its limit.
    const auto data = bulk(32u << 20);
    auto start = Clock::now();
    EXPECT_EQ(OrbNetSendBuffer(p.client, data.data(), static_cast<unsigned>(data.size()), 1), -2);
    EXPECT_LT(seconds_since(start), 1 + kMargin);
}

// ---- The same faults on loopback alone ---------------------------------

// Closes a raw peer with a reset instead of an orderly end.
void reset(orbtest::RawPeer& peer) {
    linger l{1, 0};
    ::setsockopt(static_cast<int>(peer.sock), SOL_SOCKET, SO_LINGER, &l, sizeof l);
    peer.close();
}

TEST(LoopbackFault, PeerResetMidReceiveIsAFailure) {
    orbtest::RawPeerPair p;
    ASSERT_TRUE(is_endpoint(p.client));
    ASSERT_NE(p.peer.sock, orbtest::platform::kNoSocket);
    const auto half = bulk(3000);
    ASSERT_TRUE(p.peer.send_all(half.data(), half.size()));
    std::vector<char> buf(6000);
    std::thread resetter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the receive is under way
        reset(p.peer);
    });
    auto start = Clock::now();
    EXPECT_EQ(OrbNetRecvBuffer(p.client, buf.data(), static_cast<unsigned>(buf.size()), 5), -1);
    EXPECT_LT(seconds_since(start), 5.0) << "the reset ends the wait, not the limit";
    resetter.join();
}

TEST(LoopbackFault, PeerResetMidSendIsAFailure) {
    orbtest::RawPeerPair p;
    ASSERT_TRUE(is_endpoint(p.client));
    std::thread resetter([&] {
        char sink[4096];
        p.peer.recv_all(sink, sizeof sink, 5);  // the send is under way
        reset(p.peer);
    });
    const auto data = bulk(64u << 20);
    auto start = Clock::now();
    EXPECT_EQ(OrbNetSendBuffer(p.client, data.data(), static_cast<unsigned>(data.size()), 5), -1);
    EXPECT_LT(seconds_since(start), 5.0);
    resetter.join();
}

TEST(LoopbackFault, SendToAPeerThatStopsReadingTimesOut) {
    orbtest::RawPeerPair p;
    ASSERT_TRUE(is_endpoint(p.client));
    const auto data = bulk(64u << 20);  // far more than both sides' buffers hold
    auto start = Clock::now();
    EXPECT_EQ(OrbNetSendBuffer(p.client, data.data(), static_cast<unsigned>(data.size()), 1), -2);
    double took = seconds_since(start);
    EXPECT_GE(took, 0.9);
    EXPECT_LT(took, 1 + kMargin);
}

}  // namespace
