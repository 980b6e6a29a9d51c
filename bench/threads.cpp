// Many threads at once: N client threads, each making ping-pong round trips
// on a connection of its own with an echoing peer thread of its own;
// through the library, on raw sockets with the same tuning, and on raw
// sockets making the library's calls. The figure is the round trips of all
// N together per second, over a window that every thread works through.
// The library keeps no state shared between endpoints and starts no
// threads, so its ratio to raw should not move as N grows.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "descriptors.h"
#include "peer.h"
#include "pingpong.h"
#include "scenarios.h"

namespace bench {
namespace {

constexpr int kThreadCounts[] = {1, 16, 256};
// The bound by count, besides the window's by time: no client makes more
// round trips in one batch than this.
constexpr long kMostTrips = 10000000;
// How long the threads of a batch may take to reach the gate.
constexpr auto kGateLimit = std::chrono::seconds(30);
// A message that asks the echo to end (pings start with 1).
constexpr char kEnd = 0;

enum class Way { library, raw, same_calls };

struct Connections {
    std::vector<lib::Pair> lib;
    std::vector<raw::Pair> raw;  // shared by the raw and the same-calls way
};

Connections open_connections(int n) {
    Connections c;
    for (int i = 0; i < n; ++i) {
        c.lib.push_back(lib::connect_pair());
        c.raw.push_back(raw::connect_pair(true));
        raw::limit_pair(c.raw.back());
    }
    return c;
}

void close_connections(Connections& c) {
    for (lib::Pair& pair : c.lib) lib::close_pair(pair);
    for (raw::Pair& pair : c.raw) raw::close_pair(pair);
}

void send_ping(Way way, const Connections& c, int i, bool peer, const char* message) {
    if (way == Way::library)
        library_ping_send(peer ? c.lib[i].server : c.lib[i].client, message);
    else
        raw_ping_send(peer ? c.raw[i].server : c.raw[i].client, message, way == Way::same_calls);
}

void recv_ping(Way way, const Connections& c, int i, bool peer, char* buffer) {
    if (way == Way::library)
        library_ping_recv(peer ? c.lib[i].server : c.lib[i].client, buffer);
    else
        raw_ping_recv(peer ? c.raw[i].server : c.raw[i].client, buffer, way == Way::same_calls);
}

// Where the threads of a batch wait until all of them have started, so
// that the window holds no thread creation.
class Gate {
public:
    void pass() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++arrived_;
        arrivals_.notify_one();
        if (!opened_.wait_for(lock, 2 * kGateLimit, [&] { return open_; })) fail("threads: the gate never opened");
    }

    // Waits (bounded) until `count` threads arrived, opens; the time then.
    double open_when(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!arrivals_.wait_for(lock, kGateLimit, [&] { return arrived_ >= count; }))
            fail("threads: the threads did not start in time");
        open_ = true;
        const double at = now_seconds();
        opened_.notify_all();
        return at;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrivals_, opened_;
    int arrived_ = 0;
    bool open_ = false;
};

// One batch: every pair's client and echo on threads of their own, the
// clients making round trips until the window closes; round trips per
// second from the gate's opening to the last client's end.
double batch(Way way, const Connections& c, double window_seconds) {
    const int n = static_cast<int>(c.lib.size());
    Gate gate;
    std::atomic<bool> stop{false};
    std::vector<long> trips(n, 0);
    std::vector<double> ended(n, 0);
    std::vector<std::thread> threads;
    threads.reserve(2 * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            pin_pair_thread(i, true);
            gate.pass();
            char b[kPingBytes];
            for (long k = 0; k <= kMostTrips; ++k) {
                recv_ping(way, c, i, true, b);
                if (b[0] == kEnd) return;
                send_ping(way, c, i, true, b);
            }
            fail("threads: the echo got no end");
        });
        threads.emplace_back([&, i] {
            pin_pair_thread(i, false);
            gate.pass();
            const char ping[kPingBytes] = {1, 2, 3, 4};
            char pong[kPingBytes];
            long k = 0;
            for (; k < kMostTrips && !stop.load(std::memory_order_relaxed); ++k) {
                send_ping(way, c, i, false, ping);
                recv_ping(way, c, i, false, pong);
            }
            ended[i] = now_seconds();
            trips[i] = k;
            const char end[kPingBytes] = {kEnd};
            send_ping(way, c, i, false, end);
        });
    }
    const double started = gate.open_when(2 * n);
    std::this_thread::sleep_for(std::chrono::duration<double>(window_seconds));
    stop = true;
    for (std::thread& t : threads) t.join();
    double total = 0;
    for (long k : trips) total += static_cast<double>(k);
    return total / (*std::max_element(ended.begin(), ended.end()) - started);
}

}  // namespace

std::vector<Row> bench_threads(const Options& options) {
    const int rounds = rounds_for(options, 11, 3);
    const double window = options.quick ? 0.04 : 0.25;
    // Both ways' sockets of the largest count at once, and some to spare.
    const std::string limit = raise_descriptor_limit(4L * kThreadCounts[2] + 256);
    if (!limit.empty()) {
        std::printf("threads: skipped: %s\n", limit.c_str());
        return {};
    }
    std::vector<Row> rows;
    for (int n : kThreadCounts) {
        Connections c = open_connections(n);
        auto figures = alternate(rounds, {[&] { return batch(Way::library, c, window); },
                                          [&] { return batch(Way::raw, c, window); },
                                          [&] { return batch(Way::same_calls, c, window); }});
        close_connections(c);

        char name[64], key[48], point[200];
        std::snprintf(name, sizeof name, "threads: %d at once, ping-pong each", n);
        std::snprintf(key, sizeof key, "threads_%d", n);
        Row row = make_row(name, "round trips/s", key, Better::higher, figures[0], figures[1], 0.95);
        std::snprintf(point, sizeof point,
                      "point threads %d library %.0f raw %.0f same_calls %.0f ratio %.3f same_calls_ratio %.3f", n,
                      row.library, row.raw, median(figures[2]), row.ratio,
                      paired_ratio(figures[0], figures[2], Better::higher));
        row.extra = point;
        rows.push_back(row);
        std::snprintf(name, sizeof name, "threads: %d, ref: raw + the same calls", n);
        std::snprintf(key, sizeof key, "threads_%d_same_calls", n);
        rows.push_back(make_row(name, "round trips/s", key, Better::higher, figures[0], figures[2], 0));
    }
    char note[200];
    std::snprintf(note, sizeof note,
                  "each batch %.2f s of round trips; %s", window,
                  pinning_on() ? "with pinning, each pair's client and echo on two CPUs, the pairs in turn over the "
                                "CPUs the process may use"
                              : "the scheduler places the threads");
    rows[0].note = note;
    rows[1].note = "the raw column makes the library's option calls with each send and receive, as in "
                   "pingpong_same_calls";
    return rows;
}

}  // namespace bench
