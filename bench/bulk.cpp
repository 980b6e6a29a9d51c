// Bulk: one buffer one way, OrbNetSendBuffer to OrbNetRecvBuffer, against
// raw send and receive loops in chunks of the send buffer; raw loops making
// the library's calls (its options once, its chunk, its waits); and raw
// loops on sockets with the kernel's default buffer sizes as a reference
// for what the fixed 32 KiB tuning costs.
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "lib.h"
#include "peer.h"
#include "raw.h"
#include "scenarios.h"

namespace bench {
namespace {

constexpr int kStepSeconds = 10;

// Time from the start of the send to the last byte received, as MiB/s. The
// sender runs on a second thread, the receiver on this one.
double mib_per_second(std::size_t bytes, const std::function<void()>& send, const std::function<void()>& recv) {
    std::atomic<bool> go{false};
    auto sender = start_peer([&] {
        while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
        send();
    });
    const double started = now_seconds();
    go.store(true, std::memory_order_release);
    recv();
    const double took = now_seconds() - started;
    sender.join();
    return static_cast<double>(bytes) / (1024.0 * 1024.0) / took;
}

}  // namespace

std::vector<Row> bench_bulk(const Options& options) {
    const long mib = count_for(options, 256, 16);
    const int rounds = rounds_for(options, 21, 5);
    // The whole-buffer calls report the count as an int.
    if (mib > 2047) fail("bulk moves at most 2047 MiB per batch");
    const std::size_t bytes = static_cast<std::size_t>(mib) << 20;

    // Touched once here, so no variant pays the page faults.
    std::vector<char> source(bytes), sink(bytes);
    for (std::size_t i = 0; i < bytes; ++i) source[i] = static_cast<char>(i * 131);
    std::memset(sink.data(), 0, bytes);

    lib::Pair lp = lib::connect_pair();
    raw::Pair tuned = raw::connect_pair(true);
    raw::Pair defaults = raw::connect_pair(false);

    Batch library = [&] {
        return mib_per_second(
            bytes,
            [&] {
                if (OrbNetSendBuffer(lp.client, source.data(), static_cast<unsigned>(bytes), kStepSeconds) !=
                    static_cast<int>(bytes))
                    fail("OrbNetSendBuffer");
            },
            [&] {
                if (OrbNetRecvBuffer(lp.server, sink.data(), static_cast<unsigned>(bytes), kStepSeconds) !=
                    static_cast<int>(bytes))
                    fail("OrbNetRecvBuffer");
            });
    };
    raw::Pair* on = nullptr;  // the raw pair the next raw batch uses
    bool as_library = false;  // whether it makes the library's calls
    auto raw_batch = [&] {
        return mib_per_second(
            bytes,
            [&] {
                const std::size_t chunk =
                    as_library ? raw::library_send_options(on->client, bytes) : raw::kChunkBytes;
                raw::send_all(on->client, source.data(), bytes, chunk, as_library);
            },
            [&] {
                if (as_library) raw::library_recv_options(on->server);
                raw::recv_exact(on->server, sink.data(), bytes, as_library);
            });
    };
    auto raw_on = [&](raw::Pair& pair, bool same_calls) {
        return [&, same_calls] {
            on = &pair;
            as_library = same_calls;
            return raw_batch();
        };
    };

    auto figures = alternate(rounds, {library, raw_on(tuned, false), raw_on(defaults, false), raw_on(tuned, true)});
    if (std::memcmp(source.data(), sink.data(), bytes) != 0) fail("bulk: the bytes received differ");

    lib::close_pair(lp);
    raw::close_pair(tuned);
    raw::close_pair(defaults);

    const std::string what = "bulk " + std::to_string(mib) + " MiB one way";
    Row main_row = make_row(what, "MiB/s", "bulk", Better::higher, figures[0], figures[1], 0.97);
    Row same_calls = make_row("bulk ref: raw + the same calls", "MiB/s", "bulk_same_calls", Better::higher, figures[0],
                              figures[3], 0);
    same_calls.note = "the raw column makes the library's calls: the options once per buffer, sends of its chunk "
                      "(half the send buffer on Windows), its wait and guard-page look before each call (Windows)";
    // The reference row compares raw with raw: 32 KiB buffers against the
    // kernel's defaults, in the library and raw columns respectively.
    Row reference = make_row("bulk ref: raw 32K bufs vs kernel defaults", "MiB/s", "bulk_tuning_vs_default", Better::higher,
                             figures[1], figures[2], 0);
    reference.note = "reference row: the library column holds raw with 32 KiB buffers, the raw column raw with "
                     "the kernel's default buffer sizes";
    return {main_row, same_calls, reference};
}

}  // namespace bench
