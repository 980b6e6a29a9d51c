// Ping-pong: 4-byte OrbNetSend / OrbNetRecv round trips against raw send
// and recv, the echoing peer on a second thread. A third variant makes the
// raw calls together with the option calls the library makes per transfer.
#include <sys/socket.h>

#include <thread>

#include "lib.h"
#include "peer.h"
#include "raw.h"
#include "round_trips.h"
#include "scenarios.h"

namespace bench {
namespace {

constexpr int kStepSeconds = 10;
constexpr int kBytes = 4;

// The client sends first and the peer receives first, so each blocking receive is answered by a
// send from the other side. The result is the mean time of a trip in microseconds: 0.02 s for 1000
// trips gives 20.
double library_batch(const lib::Pair& pair, long trips) {
    auto echo = start_peer([&] {
        char b[kBytes];
        for (long i = 0; i < trips; ++i) {
            if (OrbNetRecv(pair.server, b, kBytes, kStepSeconds) != kBytes) fail("peer OrbNetRecv");
            if (OrbNetSend(pair.server, b, kBytes, kStepSeconds) != kBytes) fail("peer OrbNetSend");
        }
    });
    char ping[kBytes] = {1, 2, 3, 4};
    char pong[kBytes];
    // The peer thread may still be starting here. An early ping simply waits in the socket buffer,
    // and that delay counts towards the first trip.
    const double started = now_seconds();
    for (long i = 0; i < trips; ++i) {
        if (OrbNetSend(pair.client, ping, kBytes, kStepSeconds) != kBytes) fail("OrbNetSend");
        if (OrbNetRecv(pair.client, pong, kBytes, kStepSeconds) != kBytes) fail("OrbNetRecv");
    }
    // The clock is read before the join, so the end of the peer thread is not part of the figure.
    const double took = now_seconds() - started;
    echo.join();
    return took / static_cast<double>(trips) * 1e6;
}

void raw_send(int fd, const char* data, bool options) {
    if (options) raw::library_send_options(fd);
    if (::send(fd, data, kBytes, MSG_NOSIGNAL) != kBytes) fail("raw send");
}

// There is no loop here: the 4 bytes have to arrive in one receive, and a shorter count ends the
// program.
void raw_recv(int fd, char* buffer, bool options) {
    if (options) raw::library_recv_options(fd);
    if (::recv(fd, buffer, kBytes, 0) != kBytes) fail("raw recv");
}

// Keeps the same order of sends and receives as library_batch, so that the figures differ by the
// calls made and not by the exchange. The peer's lambda holds references to the parameters, so it
// must be joined before this returns.
double raw_batch(const raw::Pair& pair, long trips, bool options) {
    auto echo = start_peer([&] {
        char b[kBytes];
        for (long i = 0; i < trips; ++i) {
            raw_recv(pair.server, b, options);
            raw_send(pair.server, b, options);
        }
    });
    char ping[kBytes] = {1, 2, 3, 4};
    char pong[kBytes];
    const double started = now_seconds();
    for (long i = 0; i < trips; ++i) {
        raw_send(pair.client, ping, options);
        raw_recv(pair.client, pong, options);
    }
    const double took = now_seconds() - started;
    echo.join();
    return took / static_cast<double>(trips) * 1e6;
}

}  // namespace

std::vector<Row> bench_pingpong(const Options& options) {
    auto figures = round_trips_three_ways(options, library_batch, raw_batch);
    // Both rows share the library's figures from the same run; only the raw column changes, from
    // the plain calls in figures[1] to those with option calls in figures[2].
    Row reference = make_row("ping-pong ref: raw + the same option calls", "us/round trip", "pingpong_same_calls",
                             Better::lower, figures[0], figures[2], 0);
    reference.note = "the raw column makes the library's option calls with each send and receive (send time "
                     "limit; receive time limit)";
    return {make_row("ping-pong 4 bytes", "us/round trip", "pingpong", Better::lower, figures[0], figures[1], 0.90),
            reference};
}

}  // namespace bench
