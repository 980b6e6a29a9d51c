// Many endpoints open: ping-pong and accepts of queued connections while
// thousands of other endpoints stay open (connected stream pairs, so half
// of them accepted), the library's next to as many raw sockets. The
// measured endpoints are opened last, so their descriptors lie above all
// of those, far above 1024. Also the heap an open endpoint takes, seen from
// outside the library: what malloc holds before and after opening them.
#include <malloc.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "accept.h"
#include "descriptors.h"
#include "lib.h"
#include "pingpong.h"
#include "raw.h"
#include "scenarios.h"

namespace bench {
namespace {

constexpr int kStepSeconds = 10;
// Other endpoints open at each stage, of each kind (library and raw); the
// table gives the last, the plot all of them.
constexpr long kStages[] = {0, 256, 1024, 4096};
constexpr long kMost = 4096;

long heap_in_use() {
    return static_cast<long>(mallinfo2().uordblks);
}

// malloc counts the blocks in its per-thread cache as in use, so a block
// taken from there adds nothing to the figure. Holding a few blocks of the
// record's size across a measurement empties that cache first.
class CacheDrain {
public:
    CacheDrain() {
        for (void*& p : held_) p = std::malloc(sizeof(OrbNetEndpoint));
    }
    ~CacheDrain() {
        for (void* p : held_) std::free(p);
    }
    CacheDrain(const CacheDrain&) = delete;
    CacheDrain& operator=(const CacheDrain&) = delete;

private:
    void* held_[16];
};

// The endpoints held open: connected and accepted, from one listener each.
struct Ballast {
    OrbNetHandle listener = nullptr;
    int lib_port = 0;
    int raw_listener = -1;
    int raw_port = 0;
    std::vector<OrbNetHandle> lib;  // reserved at once: the heap figure then sees the library's blocks only
    std::vector<int> raw;
    long lib_heap = 0;  // heap bytes the library's endpoints took, over all stages
};

void open_ballast(Ballast& b) {
    b.listener = lib::listen_loopback(&b.lib_port);
    b.raw_listener = raw::listen_loopback(&b.raw_port);
    b.lib.reserve(kMost);
    b.raw.reserve(kMost);
}

// Opens pairs until `count` endpoints of each kind are open; one connect,
// then its accept, so the backlog never fills.
void grow_ballast(Ballast& b, long count) {
    const OrbNetAddr address = lib::loopback(b.lib_port);
    CacheDrain drain;
    const long before = heap_in_use();
    while (static_cast<long>(b.lib.size()) < count) {
        OrbNetHandle client = OrbNetConnect(address, kStepSeconds);
        if (client == ORBNET_FAILED || client == ORBNET_TIMED_OUT) fail("endpoints: OrbNetConnect");
        OrbNetHandle server = OrbNetServerWaitForConnection(b.listener, kStepSeconds);
        if (server == ORBNET_FAILED || server == ORBNET_TIMED_OUT) fail("endpoints: OrbNetServerWaitForConnection");
        b.lib.push_back(client);
        b.lib.push_back(server);
    }
    b.lib_heap += heap_in_use() - before;
    while (static_cast<long>(b.raw.size()) < count) {
        b.raw.push_back(raw::connect_loopback(b.raw_port, true));
        b.raw.push_back(raw::accept_one(b.raw_listener, true));
    }
}

void close_ballast(Ballast& b) {
    for (OrbNetHandle h : b.lib) OrbNetCloseConnection(h);
    for (int fd : b.raw) raw::close_stream(fd);
    OrbNetServerStop(b.listener);
    ::close(b.raw_listener);
}

// What the record alone takes from the heap, measured the same way: `n`
// blocks of its size, held at once.
double record_heap_bytes(long n) {
    std::vector<void*> blocks;
    blocks.reserve(static_cast<std::size_t>(n));
    CacheDrain drain;
    const long before = heap_in_use();
    for (long i = 0; i < n; ++i) blocks.push_back(std::malloc(sizeof(OrbNetEndpoint)));
    const long took = heap_in_use() - before;
    for (void* p : blocks) {
        if (!p) fail("endpoints: malloc");
        std::free(p);
    }
    return static_cast<double>(took) / static_cast<double>(n);
}

double per_second(const std::vector<double>& us) {
    const double m = median(us);
    return m > 0 ? 1e6 / m : 0;
}

}  // namespace

std::vector<Row> bench_endpoints(const Options& options) {
    const int rounds = rounds_for(options, 15, 3);
    const long trips = count_for(options, 2000, 300);
    const long accepts = accepts_for(options, 400, 100);
    // Both kinds held open, the measured endpoints and some to spare.
    const std::string limit = raise_descriptor_limit(2 * kMost + 256);
    if (!limit.empty()) {
        std::printf("endpoints: skipped: %s\n", limit.c_str());
        return {};
    }

    Ballast ballast;
    open_ballast(ballast);
    std::vector<std::string> points;
    std::vector<Row> rows;
    int lowest_measured = 0;
    for (long stage : kStages) {
        grow_ballast(ballast, stage);
        lib::Pair lp = lib::connect_pair();
        raw::Pair rp = raw::connect_pair(true);
        raw::limit_pair(rp);
        lowest_measured = static_cast<int>(lp.client->socket);
        auto pingpong = alternate(rounds, {[&] { return pingpong_library_batch(lp, trips); },
                                           [&] { return pingpong_raw_batch(rp, trips, false); },
                                           [&] { return pingpong_raw_batch(rp, trips, true); }});
        lib::close_pair(lp);
        raw::close_pair(rp);
        auto accept =
            alternate(rounds, {[&] { return accept_library_batch(accepts); }, [&] { return accept_raw_batch(accepts); }});

        char text[200];
        std::snprintf(text, sizeof text,
                      "point endpoints_pingpong %ld library %.0f raw %.0f same_calls %.0f ratio %.3f "
                      "same_calls_ratio %.3f",
                      stage, per_second(pingpong[0]), per_second(pingpong[1]), per_second(pingpong[2]),
                      paired_ratio(pingpong[0], pingpong[1], Better::lower),
                      paired_ratio(pingpong[0], pingpong[2], Better::lower));
        points.push_back(text);
        std::snprintf(text, sizeof text, "point endpoints_accept %ld library %.0f raw %.0f ratio %.3f", stage,
                      per_second(accept[0]), per_second(accept[1]), paired_ratio(accept[0], accept[1], Better::lower));
        points.push_back(text);
        if (stage != kMost) continue;
        rows.push_back(make_row("ping-pong, 4096 other endpoints open", "us/round trip", "endpoints_4096_pingpong",
                                Better::lower, pingpong[0], pingpong[1], 0.95));
        rows.push_back(make_row("endpoints ref: raw + the same option calls", "us/round trip",
                                "endpoints_4096_pingpong_same_calls", Better::lower, pingpong[0], pingpong[2], 0));
        rows.push_back(make_row("accept, 4096 other endpoints open", "us/accept", "endpoints_4096_accept",
                                Better::lower, accept[0], accept[1], 0.95));
    }
    close_ballast(ballast);

    const double library_bytes = static_cast<double>(ballast.lib_heap) / static_cast<double>(kMost);
    const double record_bytes = record_heap_bytes(kMost);
    Row heap;
    heap.scenario = "heap per open endpoint (4096 open)";
    heap.unit = "bytes";
    heap.key = "heap_per_endpoint";
    heap.library = library_bytes;
    heap.raw = record_bytes;
    heap.ratio = library_bytes > 0 ? record_bytes / library_bytes : 0;
    heap.rounds = 1;
    char text[200];
    std::snprintf(text, sizeof text, "<= %.0f", record_bytes);
    heap.goal = text;
    // Whole bytes: a block or two that the cache still held moves the
    // figures by a fraction of a byte.
    heap.met = std::lround(library_bytes) <= std::lround(record_bytes);
    heap.note = "malloc's bytes in use (mallinfo2) after opening the endpoints, less before, per endpoint; the raw "
                "column is what one heap block of the 20-byte record takes, measured the same way";
    std::snprintf(text, sizeof text, "bytes_per_endpoint %.1f", library_bytes);
    heap.extra = text;
    for (const std::string& p : points) heap.extra += "\n" + p;
    rows.push_back(heap);

    std::snprintf(text, sizeof text,
                  "4096 library endpoints (2048 connected pairs) and 4096 raw sockets open during both columns; "
                  "the measured ones from descriptor %d up",
                  lowest_measured);
    rows[0].note = text;
    return rows;
}

}  // namespace bench
