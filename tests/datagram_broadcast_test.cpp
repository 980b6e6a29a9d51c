// Broadcast for real: OrbNetDgSend with no host, between network namespaces
// this test makes for itself and always removes again. Linux only; it needs
// the rights to make namespaces, the ip tool, and a kernel (not an emulated
// one) that supports namespaces and veth pairs.
#include "support/support.h"

#ifdef __linux__
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#endif

using orbtest::addr;
namespace platform = orbtest::platform;

namespace {

#ifdef __linux__

// Runs a shell command, its output kept for the reason of a skip (said).
bool run(const std::string& command, std::string* said = nullptr) { return orbtest::run_shell(command, said); }

// Names unique to this process, so test programs running side by side
// never meet each other's namespaces or links.
std::string unique(const char* prefix) { return prefix + std::to_string(::getpid()); }

// A network namespace made by this process and removed with the object.
class Netns {
public:
    explicit Netns(std::string name) : name_(std::move(name)) {
        run("ip netns del " + name_);  // left over from a killed run with this pid
        made_ = run("ip netns add " + name_, &said_);
    }
    ~Netns() {
        if (made_) run("ip netns del " + name_);
    }
    Netns(const Netns&) = delete;
    Netns& operator=(const Netns&) = delete;

    bool made() const { return made_; }
    // What 'ip netns add' said when it failed.
    const std::string& said() const { return said_; }
    const std::string& name() const { return name_; }
    // One ip command run inside the namespace; on failure said holds what it printed.
    bool ip(const std::string& args, std::string* said = nullptr) const {
        return run("ip -n " + name_ + " " + args, said);
    }

    // Runs body on a thread of its own that has entered the namespace, and
    // waits for it. Sockets made there stay in the namespace for their
    // whole life, whichever thread uses them afterwards. False when the
    // thread could not enter.
    template <class Body>
    bool run_inside(Body body) const {
        bool entered = false;
        std::thread t([&] {
            const int fd = ::open(("/var/run/netns/" + name_).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;
            entered = ::setns(fd, CLONE_NEWNET) == 0;
            ::close(fd);
            if (entered) body();
        });
        t.join();
        return entered;
    }

private:
    std::string name_;
    std::string said_;
    bool made_ = false;
};

// Why namespaces cannot be used here, or empty when they can.
std::string namespace_obstacle() {
    if (::geteuid() != 0) return "making network namespaces needs root";
    if (!run("ip -V")) return "the ip tool is not available";
    return "";
}

// Releases a datagram endpoint at the end of a scope. Declared after the
// namespaces, it goes first, so no socket keeps a removed namespace alive.
struct DgHandle {
    OrbNetHandle h = nullptr;
    ~DgHandle() { OrbNetServerDgStop(h); }
};

// ---- Two namespaces joined by a veth pair ----------------------------------

constexpr const char* kReceiverIp = "10.213.0.1";
constexpr const char* kSenderIp = "10.213.0.2";

class BroadcastOverVeth : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string obstacle = namespace_obstacle();
        if (!obstacle.empty()) GTEST_SKIP() << obstacle;
        rx_ = std::make_unique<Netns>(unique("orbnet-rx-"));
        tx_ = std::make_unique<Netns>(unique("orbnet-tx-"));
        if (!rx_->made() || !tx_->made()) {
            GTEST_SKIP() << "network namespaces cannot be made here: " << (rx_->made() ? tx_ : rx_)->said();
        }
        const std::string rx_link = unique("obr"), tx_link = unique("obt");
        std::string said;
        if (!run("ip link add " + rx_link + " netns " + rx_->name() + " type veth peer name " + tx_link + " netns " +
                     tx_->name(),
                 &said)) {
            GTEST_SKIP() << "a veth pair cannot be made here: " << said;
        }
        // The sender needs a route for 255.255.255.255: the default route
        // out of its veth end, inside its own namespace only.
        const bool configured = rx_->ip("link set lo up", &said) && tx_->ip("link set lo up", &said) &&
                                rx_->ip("addr add " + std::string(kReceiverIp) + "/24 dev " + rx_link, &said) &&
                                tx_->ip("addr add " + std::string(kSenderIp) + "/24 dev " + tx_link, &said) &&
                                rx_->ip("link set " + rx_link + " up", &said) &&
                                tx_->ip("link set " + tx_link + " up", &said) &&
                                tx_->ip("route add default dev " + tx_link, &said);
        if (!configured) GTEST_SKIP() << "the veth pair cannot be given addresses and routes here: " << said;
        if (!rx_->run_inside([] {}) || !tx_->run_inside([] {})) {
            GTEST_SKIP() << "a thread cannot enter the namespaces here (setns fails)";
        }
    }

    // Sends from the sender's namespace until the datagram shows up on the
    // receiving socket, a few times at most: the first may go out before
    // the link is fully up. Returns what the last receive gave.
    template <class Receive>
    int send_until_received(const OrbNetAddr& to, const char* text, Receive receive) {
        const int length = static_cast<int>(std::strlen(text));
        int got = -2;
        for (int attempt = 0; attempt < 5 && got == -2; ++attempt) {
            int sent = 0;
            EXPECT_TRUE(tx_->run_inside([&] { sent = OrbNetDgSend(to, text, length); }));
            EXPECT_EQ(sent, length) << "the broadcast send itself succeeds";
            got = receive();
        }
        return got;
    }

    std::unique_ptr<Netns> rx_, tx_;
};

struct BroadcastHost {
    const char* name;
    const char* host;
};
void PrintTo(const BroadcastHost& c, std::ostream* os) { *os << c.name; }

class BroadcastOverVethHosts : public BroadcastOverVeth, public ::testing::WithParamInterface<BroadcastHost> {};

TEST_P(BroadcastOverVethHosts, ArrivesWithTheSendersAddress) {
    DgHandle receiver;
    ASSERT_TRUE(rx_->run_inside([&] { receiver.h = OrbNetServerDgStart(addr("", 0)); }));
    ASSERT_NE(receiver.h, nullptr);
    const int port = orbtest::local_port(receiver.h);

    char buffer[64] = {};
    OrbNetAddr from{};
    int got = send_until_received(addr(GetParam().host, port), "to everyone", [&] {
        return OrbNetDgRecv(receiver.h, buffer, sizeof buffer - 1, &from, 1);
    });
    ASSERT_EQ(got, 11) << "the broadcast reached the other namespace";
    EXPECT_STREQ(buffer, "to everyone");
    EXPECT_STREQ(from.host, kSenderIp);
    EXPECT_GT(from.port, 0);
    EXPECT_NE(from.port, port) << "sent from a fresh port of its own";
}

INSTANTIATE_TEST_SUITE_P(Table, BroadcastOverVethHosts,
                         ::testing::Values(BroadcastHost{"EmptyHost", ""},
                                           // Any host that comes out as address 0 broadcasts too.
                                           BroadcastHost{"ZeroAddress", "0.0.0.0"}),
                         [](const ::testing::TestParamInfo<BroadcastHost>& i) { return std::string(i.param.name); });

// A socket bound to 255.255.255.255 itself takes only datagrams sent to that
// address, not to the subnet's broadcast or the receiver's own address.
TEST_F(BroadcastOverVeth, DestinationIsTheLimitedBroadcastAddress) {
    std::unique_ptr<orbtest::RawDatagram> only_broadcast;
    ASSERT_TRUE(rx_->run_inside([&] { only_broadcast = std::make_unique<orbtest::RawDatagram>("255.255.255.255"); }));
    if (only_broadcast->sock == platform::kNoSocket) GTEST_SKIP() << "this kernel does not bind to 255.255.255.255";

    char buffer[16] = {};
    OrbNetSockAddr from{};
    long got = send_until_received(addr("", only_broadcast->port), "limited", [&] {
        long n = only_broadcast->receive(buffer, sizeof buffer - 1, 1, &from);
        return n < 0 ? -2 : static_cast<int>(n);
    });
    ASSERT_EQ(got, 7);
    EXPECT_STREQ(buffer, "limited");
    EXPECT_EQ(from.addr, platform::parse_dotted(kSenderIp));
}

// ---- A namespace with loopback only -----------------------------------------

class BroadcastOnLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string obstacle = namespace_obstacle();
        if (!obstacle.empty()) GTEST_SKIP() << obstacle;
        ns_ = std::make_unique<Netns>(unique("orbnet-lo-"));
        if (!ns_->made()) GTEST_SKIP() << "network namespaces cannot be made here: " << ns_->said();
        std::string said;
        if (!ns_->ip("link set lo up", &said)) {
            GTEST_SKIP() << "loopback cannot be brought up in a new namespace here: " << said;
        }
        if (!ns_->run_inside([] {})) GTEST_SKIP() << "a thread cannot enter the namespace here (setns fails)";
    }
    std::unique_ptr<Netns> ns_;
};

TEST_F(BroadcastOnLoopback, WithoutARouteTheSendFailsAndClosesItsSocket) {
    // Nothing but 127.0.0.0/8: no route for 255.255.255.255.
    const int before = orbtest::open_handle_count();
    int sent = 0;
    ASSERT_TRUE(ns_->run_inside([&] { sent = OrbNetDgSend(addr("", 9), "x", 1); }));
    EXPECT_EQ(sent, -1);
    EXPECT_EQ(orbtest::open_handle_count(), before);
}

TEST_F(BroadcastOnLoopback, WithARouteOverLoopbackAnyAddressReceiverGetsIt) {
    ASSERT_TRUE(ns_->ip("route add default dev lo"));
    DgHandle receiver;
    ASSERT_TRUE(ns_->run_inside([&] { receiver.h = OrbNetServerDgStart(addr("", 0)); }));
    ASSERT_NE(receiver.h, nullptr);
    const int port = orbtest::local_port(receiver.h);

    // Without the broadcast option this send is refused by the system; the
    // library switches it on, so the datagram goes out and loops back.
    const int before = orbtest::open_handle_count();
    int sent = 0;
    ASSERT_TRUE(ns_->run_inside([&] { sent = OrbNetDgSend(addr("", port), "loop", 4); }));
    EXPECT_EQ(sent, 4);
    EXPECT_EQ(orbtest::open_handle_count(), before) << "the send's own socket is closed";
    char buffer[8] = {};
    OrbNetAddr from{};
    EXPECT_EQ(OrbNetDgRecv(receiver.h, buffer, sizeof buffer, &from, 5), 4);
    EXPECT_EQ(0, std::memcmp(buffer, "loop", 4));
    EXPECT_GT(from.port, 0);
}

#endif

}  // namespace
