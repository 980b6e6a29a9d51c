// Ping-pong: 4-byte OrbNetSend / OrbNetRecv round trips against raw send
// and recv, the echoing peer on a second thread. A third variant makes the
// raw calls together with the calls the library makes per transfer (its
// options, and on Windows its waits and guard-page looks).
#include <thread>

#include "peer.h"
#include "pingpong.h"
#include "round_trips.h"
#include "scenarios.h"

namespace bench {
namespace {

constexpr int kStepSeconds = 10;

}  // namespace

void library_ping_send(OrbNetHandle handle, const char* message) {
    if (OrbNetSend(handle, message, kPingBytes, kStepSeconds) != kPingBytes) fail("OrbNetSend");
}

void library_ping_recv(OrbNetHandle handle, char* buffer) {
    if (OrbNetRecv(handle, buffer, kPingBytes, kStepSeconds) != kPingBytes) fail("OrbNetRecv");
}

void raw_ping_send(int fd, const char* message, bool same_calls) {
    if (same_calls) {
        raw::library_send_options(fd, kPingBytes);
        raw::library_before_send(fd, message, kPingBytes);
    }
    if (raw::send_once(fd, message, kPingBytes) != kPingBytes) fail("raw send");
}

void raw_ping_recv(int fd, char* buffer, bool same_calls) {
    if (same_calls) {
        raw::library_recv_options(fd);
        raw::library_before_recv(fd, buffer, kPingBytes);
    }
    if (raw::recv_once(fd, buffer, kPingBytes) != kPingBytes) fail("raw recv");
}

double pingpong_library_batch(const lib::Pair& pair, long trips) {
    auto echo = start_peer([&] {
        char b[kPingBytes];
        for (long i = 0; i < trips; ++i) {
            library_ping_recv(pair.server, b);
            library_ping_send(pair.server, b);
        }
    });
    char ping[kPingBytes] = {1, 2, 3, 4};
    char pong[kPingBytes];
    const double started = now_seconds();
    for (long i = 0; i < trips; ++i) {
        library_ping_send(pair.client, ping);
        library_ping_recv(pair.client, pong);
    }
    const double took = now_seconds() - started;
    echo.join();
    return took / static_cast<double>(trips) * 1e6;
}

double pingpong_raw_batch(const raw::Pair& pair, long trips, bool same_calls) {
    auto echo = start_peer([&] {
        char b[kPingBytes];
        for (long i = 0; i < trips; ++i) {
            raw_ping_recv(pair.server, b, same_calls);
            raw_ping_send(pair.server, b, same_calls);
        }
    });
    char ping[kPingBytes] = {1, 2, 3, 4};
    char pong[kPingBytes];
    const double started = now_seconds();
    for (long i = 0; i < trips; ++i) {
        raw_ping_send(pair.client, ping, same_calls);
        raw_ping_recv(pair.client, pong, same_calls);
    }
    const double took = now_seconds() - started;
    echo.join();
    return took / static_cast<double>(trips) * 1e6;
}

std::vector<Row> bench_pingpong(const Options& options) {
    auto figures = round_trips_three_ways(options, pingpong_library_batch, pingpong_raw_batch);
    Row reference = make_row("ping-pong ref: raw + the same calls", "us/round trip", "pingpong_same_calls",
                             Better::lower, figures[0], figures[2], 0);
    reference.note = "the raw column makes the library's calls with each send and receive (send time limit; "
                     "receive time limit; on Windows also the send-buffer size read back, and a wait and a "
                     "guard-page look before each call)";
    return {make_row("ping-pong 4 bytes", "us/round trip", "pingpong", Better::lower, figures[0], figures[1], 0.90),
            reference};
}

}  // namespace bench
