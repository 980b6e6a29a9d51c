// A stream of 4 KiB messages, each one OrbNetSendBuffer to one
// OrbNetRecvBuffer, against the raw calls the library makes for them, on
// sockets with the same 32 KiB buffers and TCP_NODELAY. A reference row
// runs the raw calls with the kernel's default send delay (Nagle's
// algorithm) on the same buffers: with loopback's large segments the delay
// holds a small segment back until an acknowledgement that the receiver
// delays, and such runs stall for 40 ms at a time.
#include <atomic>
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
constexpr unsigned kMessage = 4096;

// MiB/s from the first send to the last byte received; the sender on a
// second thread.
double mib_per_second(long messages, const std::function<void(long)>& send, const std::function<void(long)>& recv) {
    std::atomic<bool> go{false};
    auto sender = start_peer([&] {
        while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
        send(messages);
    });
    const double started = now_seconds();
    go.store(true, std::memory_order_release);
    recv(messages);
    const double took = now_seconds() - started;
    sender.join();
    return static_cast<double>(messages) * kMessage / (1024.0 * 1024.0) / took;
}

// OrbNetSendBuffer of more than 2 KiB: the send time limit, the send-buffer
// size read back for the chunk, then the sends (each after the library's
// wait).
void raw_send_buffer(int fd, const char* data) {
    raw::send_all(fd, data, kMessage, raw::library_send_options(fd, kMessage), true);
}

// OrbNetRecvBuffer: the receive time limit, then receives (each after the
// library's wait) until all came.
void raw_recv_buffer(int fd, char* buffer) {
    raw::library_recv_options(fd);
    raw::recv_exact(fd, buffer, kMessage, true);
}

}  // namespace

std::vector<Row> bench_stream4k(const Options& options) {
    const long mib = count_for(options, 64, 8);
    const long messages = mib * 1024 * 1024 / kMessage;
    const int rounds = rounds_for(options, 21, 5);
    std::vector<char> source(kMessage, 'x'), sink(kMessage);

    lib::Pair lp = lib::connect_pair();
    raw::Pair nodelay = raw::connect_pair(true);
    raw::Pair nagle = raw::connect_pair(true, raw::Nagle::on);

    Batch library = [&] {
        return mib_per_second(
            messages,
            [&](long n) {
                for (long i = 0; i < n; ++i)
                    if (OrbNetSendBuffer(lp.client, source.data(), kMessage, kStepSeconds) != static_cast<int>(kMessage))
                        fail("OrbNetSendBuffer");
            },
            [&](long n) {
                for (long i = 0; i < n; ++i)
                    if (OrbNetRecvBuffer(lp.server, sink.data(), kMessage, kStepSeconds) != static_cast<int>(kMessage))
                        fail("OrbNetRecvBuffer");
            });
    };
    auto raw_on = [&](raw::Pair& pair) {
        return [&] {
            return mib_per_second(
                messages,
                [&](long n) {
                    for (long i = 0; i < n; ++i) raw_send_buffer(pair.client, source.data());
                },
                [&](long n) {
                    for (long i = 0; i < n; ++i) raw_recv_buffer(pair.server, sink.data());
                });
        };
    };
    auto figures = alternate(rounds, {library, raw_on(nodelay), raw_on(nagle)});
    lib::close_pair(lp);
    raw::close_pair(nodelay);
    raw::close_pair(nagle);

    const std::string what = "stream 4 KiB messages, " + std::to_string(mib) + " MiB";
    Row main_row = make_row(what, "MiB/s", "stream4k", Better::higher, figures[0], figures[1], 0);
    main_row.note = "whole-buffer transfers of 4 KiB; the raw column makes the library's calls with 32 KiB buffers "
                    "and TCP_NODELAY";
    Row reference = make_row("stream 4 KiB ref: raw NODELAY vs Nagle", "MiB/s", "stream4k_nodelay_vs_nagle",
                             Better::higher, figures[1], figures[2], 0);
    reference.note = "reference row: the library column holds raw with TCP_NODELAY, the raw column the same calls "
                     "with the kernel's default delay (Nagle on), same buffers";
    return {main_row, reference};
}

}  // namespace bench
