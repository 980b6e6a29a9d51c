// Load: many threads holding many connections at once through the library,
// every socket numbered above 1024, each connection moving bytes and return
// codes both ways; nothing fails and no descriptor is left behind.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/leak_check.h"
#include "support/support.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// What connection id sends in round.
std::vector<char> pattern(unsigned size, int id, int round) {
    return orbtest::pattern(size, static_cast<unsigned>(id * 131 + round * 7 + 1));
}

constexpr int kThreads = 32;
constexpr int kPerThread = 32;
constexpr int kConnections = kThreads * kPerThread;  // 1024, all open together
constexpr int kRounds = 3;
constexpr unsigned kUpBytes = 2048;
constexpr unsigned kDownBytes = 512;
constexpr int kLimit = 10;        // seconds, per call; never reached when all goes well
constexpr int kInFlight = 4;      // connects not yet accepted: below the backlog of 5
constexpr int kHighDescriptor = 1024;

// Lets at most n connects run ahead of the acceptor.
class Gate {
public:
    explicit Gate(int n) : free_(n) {}
    bool enter(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(m_);
        if (!cv_.wait_until(lock, deadline, [&] { return free_ > 0; })) return false;
        --free_;
        return true;
    }
    void leave() {
        std::lock_guard<std::mutex> lock(m_);
        ++free_;
        cv_.notify_one();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int free_;
};

// Lets parties go on only once all of them have arrived.
class Barrier {
public:
    explicit Barrier(int parties) : left_(parties) {}
    bool arrive_and_wait(std::chrono::steady_clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(m_);
        if (--left_ == 0) cv_.notify_all();
        return cv_.wait_until(lock, deadline, [&] { return left_ <= 0; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int left_;
};

bool is_endpoint(OrbNetHandle h) { return h != ORBNET_FAILED && h != ORBNET_TIMED_OUT; }

// One round over a thread's connections: bytes up and down, then a return
// code each way. Every step runs over all the connections before the next
// begins, so the peers' waits for one another overlap instead of adding up.
int exchange_round(const std::vector<OrbNetHandle>& clients, const std::vector<OrbNetHandle>& servers, int first,
                   int count, int round) {
    int failures = 0;
    std::vector<char> got(kUpBytes);
    auto each = [&](auto step) {
        for (int id = first; id < first + count; ++id) {
            if (!clients[id] || !servers[id] || !step(clients[id], servers[id], id)) ++failures;
        }
    };
    each([&](OrbNetHandle c, OrbNetHandle, int id) {
        const auto up = pattern(kUpBytes, id, round);
        return OrbNetSendBuffer(c, up.data(), kUpBytes, kLimit) == static_cast<int>(kUpBytes);
    });
    each([&](OrbNetHandle, OrbNetHandle s, int id) {
        const auto up = pattern(kUpBytes, id, round);
        return OrbNetRecvBuffer(s, got.data(), kUpBytes, kLimit) == static_cast<int>(kUpBytes) &&
               std::memcmp(got.data(), up.data(), kUpBytes) == 0;
    });
    each([&](OrbNetHandle, OrbNetHandle s, int id) {
        const auto down = pattern(kDownBytes, id, round + 100);
        return OrbNetSend(s, down.data(), kDownBytes, kLimit) == static_cast<int>(kDownBytes);
    });
    each([&](OrbNetHandle c, OrbNetHandle, int id) {
        const auto down = pattern(kDownBytes, id, round + 100);
        return OrbNetRecvBuffer(c, got.data(), kDownBytes, kLimit) == static_cast<int>(kDownBytes) &&
               std::memcmp(got.data(), down.data(), kDownBytes) == 0;
    });
    // Codes that cannot be mistaken for a failure (-1).
    auto to_client = [&](int id) { return id * 10 + round; };
    auto to_server = [&](int id) { return -(id * 10 + round) - 2; };
    each([&](OrbNetHandle, OrbNetHandle s, int id) { return OrbNetSendRetCode(s, to_client(id)) == 40; });
    each([&](OrbNetHandle c, OrbNetHandle, int id) { return OrbNetRecvRetCode(c) == to_client(id); });
    each([&](OrbNetHandle c, OrbNetHandle, int id) { return OrbNetSendRetCode(c, to_server(id)) == 40; });
    each([&](OrbNetHandle, OrbNetHandle s, int id) { return OrbNetRecvRetCode(s) == to_server(id); });
    return failures;
}

TEST(Load, ThirtyTwoThreadsHoldOverAThousandConnectionsAboveDescriptor1024) {
    using Clock = std::chrono::steady_clock;
    const int handles_at_start = orbtest::open_handle_count();
    ASSERT_GE(handles_at_start, 0);
    {
        // Every socket the test makes is numbered above 1024, where
        // select-based code breaks.
        orbtest::DescriptorBallast ballast;
        const std::string why = ballast.fill(kHighDescriptor, 2 * kConnections + 1);
        if (!why.empty()) GTEST_SKIP() << why;
        const int handles_with_ballast = orbtest::open_handle_count();

        orbtest::Listener listener;
        ASSERT_NE(listener.handle, nullptr);
        std::vector<OrbNetHandle> clients(kConnections, nullptr);
        std::vector<OrbNetHandle> servers(kConnections, nullptr);
        std::atomic<int> failures{0};
        std::atomic<int> low_sockets{0};
        std::atomic<int> not_connecting{0};  // connections the acceptor must not wait for
        Gate gate(kInFlight);
        // The workers and this thread: all connections open; all exchanges done.
        Barrier all_open(kThreads + 1), all_exchanged(kThreads + 1);
        const auto deadline = Clock::now() + std::chrono::seconds(60);

        auto note_socket = [&](OrbNetHandle h) {
            if (h->socket <= static_cast<std::uint32_t>(kHighDescriptor)) ++low_sockets;
        };

        // One acceptor takes every connection while the workers connect;
        // each client names itself with its index first.
        std::thread acceptor([&] {
            int accepted = 0;
            while (accepted + not_connecting < kConnections && Clock::now() < deadline) {
                OrbNetHandle s = OrbNetServerWaitForConnection(listener.handle, 1);
                if (s == ORBNET_TIMED_OUT) continue;
                if (s == ORBNET_FAILED) {
                    ++failures;
                    continue;
                }
                std::int32_t id = -1;
                if (OrbNetRecvBuffer(s, reinterpret_cast<char*>(&id), 4, kLimit) != 4 || id < 0 ||
                    id >= kConnections || servers[id] != nullptr) {
                    ++failures;
                    OrbNetCloseConnection(s);
                } else {
                    note_socket(s);
                    servers[id] = s;
                }
                ++accepted;
                gate.leave();
            }
        });

        std::vector<std::thread> workers;
        for (int t = 0; t < kThreads; ++t) {
            workers.emplace_back([&, t] {
                const int first = t * kPerThread;
                for (int id = first; id < first + kPerThread; ++id) {
                    if (!gate.enter(deadline)) {
                        failures += first + kPerThread - id;
                        not_connecting += first + kPerThread - id;
                        break;
                    }
                    OrbNetHandle c = OrbNetConnect(orbtest::addr("127.0.0.1", listener.port), kLimit);
                    const std::int32_t name = id;
                    if (!is_endpoint(c)) {
                        ++failures;
                        ++not_connecting;
                        gate.leave();
                        continue;
                    }
                    if (OrbNetSendBuffer(c, &name, 4, kLimit) != 4) ++failures;  // the acceptor lets the gate go
                    note_socket(c);
                    clients[id] = c;
                }
                // Every connection of every thread is open before any moves.
                if (!all_open.arrive_and_wait(deadline)) ++failures;
                for (int round = 0; round < kRounds; ++round)
                    failures += exchange_round(clients, servers, first, kPerThread, round);
                if (!all_exchanged.arrive_and_wait(deadline)) ++failures;
                for (int id = first; id < first + kPerThread; ++id) {
                    OrbNetCloseConnection(clients[id]);
                    OrbNetCloseConnection(servers[id]);
                }
            });
        }

        acceptor.join();
        if (!all_open.arrive_and_wait(deadline)) ++failures;
        const int open_at_peak = orbtest::open_handle_count();
        if (!all_exchanged.arrive_and_wait(deadline)) ++failures;
        for (auto& w : workers) w.join();

        EXPECT_EQ(failures.load(), 0);
#ifndef _WIN32
        EXPECT_EQ(low_sockets.load(), 0) << "sockets numbered 1024 or below: the ballast did not work";
#endif
        if (!orbtest::under_wine()) {
            EXPECT_EQ(open_at_peak, handles_with_ballast + 1 + 2 * kConnections)
                << "every connection, both sides, open at once beside the listener";
        }
    }
    if (orbtest::under_wine()) {
        GTEST_SKIP() << "the connections and exchanges were checked, the handle counts not: wine's socket layer "
                        "keeps handles of its own for every thread that used it, which a count of the process's "
                        "handles cannot tell from sockets";
    }
    EXPECT_EQ(orbtest::open_handle_count(), handles_at_start) << "all descriptors back when all is closed";
}

#ifndef _WIN32
// With no descriptor left in the process every opener fails with its
// failure result and leaves nothing behind; a connection an accept could
// not take stays queued for a later one.
TEST(Load, OpenersFailCleanlyWhenDescriptorsRunOut) {
    orbtest::Listener l;
    orbtest::DgEndpoint dg;
    ASSERT_NE(l.handle, nullptr);
    ASSERT_NE(dg.handle, nullptr);
    orbtest::RawPeer queued = orbtest::raw_connect(l.port);
    ASSERT_NE(queued.sock, orbtest::platform::kNoSocket);
    const int before = orbtest::open_handle_count();

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = static_cast<rlim_t>(before + 64);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    // Fill every free number below the limit, holes included.
    std::vector<int> fillers;
    for (int i = 0; i < before + 64; ++i) {
        int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        fillers.push_back(fd);
    }
    const bool exhausted = ::open("/dev/null", O_RDONLY | O_CLOEXEC) < 0;
    const OrbNetHandle connected = OrbNetConnect(orbtest::addr("127.0.0.1", l.port), 1);
    const OrbNetHandle listening = OrbNetServerStart(orbtest::addr("127.0.0.1", 0));
    const OrbNetHandle datagram = OrbNetServerDgStart(orbtest::addr("127.0.0.1", 0));
    const int sent = OrbNetDgSend(orbtest::addr("127.0.0.1", dg.port), "x", 1);
    const OrbNetHandle accepted = OrbNetServerWaitForConnection(l.handle, 1);
    for (int fd : fillers) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &saved);

    ASSERT_TRUE(exhausted);
    EXPECT_EQ(connected, nullptr);
    EXPECT_EQ(listening, nullptr);
    EXPECT_EQ(datagram, nullptr);
    EXPECT_EQ(sent, -1);
    EXPECT_EQ(accepted, nullptr) << "the accept found no descriptor for the connection";
    EXPECT_EQ(orbtest::open_handle_count(), before);

    OrbNetHandle later = OrbNetServerWaitForConnection(l.handle, 1);
    EXPECT_TRUE(is_endpoint(later)) << "the connection stayed queued";
    if (is_endpoint(later)) OrbNetCloseConnection(later);
}
#endif

}  // namespace
