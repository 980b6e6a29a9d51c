// Connections: OrbNetConnect + OrbNetServerWaitForConnection + both closes
// against the same raw steps (non-blocking connect, wait, tuning, accept,
// shutdown and close on both sides). The accepting side runs on a second
// thread.
#include <atomic>
#include <thread>

#include "lib.h"
#include "peer.h"
#include "raw.h"
#include "scenarios.h"

namespace bench {
namespace {

constexpr int kStepSeconds = 10;
// The client stays at most this many connections ahead of the accepting
// side: the listening backlog is 5, and a full queue drops the handshake
// into a one-second retransmission.
constexpr long kAhead = 4;

void keep_within_window(long made, const std::atomic<long>& accepted) {
    while (made - accepted.load(std::memory_order_acquire) >= kAhead) std::this_thread::yield();
}

double per_connection_us(long connections, double took) {
    return took / static_cast<double>(connections) * 1e6;
}

// Each batch gets its own listener: its port starts with no connections in
// TIME_WAIT, so no batch pays for the ones before it.
double library_batch(long connections) {
    int port = 0;
    OrbNetHandle listener = lib::listen_loopback(&port);
    const OrbNetAddr address = lib::loopback(port);
    std::atomic<long> accepted{0};
    auto server = start_peer([&] {
        for (long i = 0; i < connections; ++i) {
            OrbNetHandle h = OrbNetServerWaitForConnection(listener, kStepSeconds);
            if (h == ORBNET_FAILED || h == ORBNET_TIMED_OUT) fail("OrbNetServerWaitForConnection");
            OrbNetCloseConnection(h);
            accepted.fetch_add(1, std::memory_order_release);
        }
    });
    const double started = now_seconds();
    for (long i = 0; i < connections; ++i) {
        keep_within_window(i, accepted);
        OrbNetHandle h = OrbNetConnect(address, kStepSeconds);
        if (h == ORBNET_FAILED || h == ORBNET_TIMED_OUT) fail("OrbNetConnect");
        OrbNetCloseConnection(h);
    }
    server.join();
    const double took = now_seconds() - started;
    OrbNetServerStop(listener);
    return per_connection_us(connections, took);
}

double raw_batch(long connections) {
    int port = 0;
    int listener = raw::listen_loopback(&port);
    std::atomic<long> accepted{0};
    auto server = start_peer([&] {
        for (long i = 0; i < connections; ++i) {
            raw::close_stream(raw::accept_one(listener, true));
            accepted.fetch_add(1, std::memory_order_release);
        }
    });
    const double started = now_seconds();
    for (long i = 0; i < connections; ++i) {
        keep_within_window(i, accepted);
        raw::close_stream(raw::connect_loopback(port, true));
    }
    server.join();
    const double took = now_seconds() - started;
    raw::close_socket(listener);
    return per_connection_us(connections, took);
}

}  // namespace

std::vector<Row> bench_connect(const Options& options) {
    const long connections = count_for(options, 1000, 100);
    const int rounds = rounds_for(options, 21, 5);
    auto figures =
        alternate(rounds, {[&] { return library_batch(connections); }, [&] { return raw_batch(connections); }});
    return {make_row("connections: connect, accept, 2 closes", "us/connection", "connect", Better::lower, figures[0],
                     figures[1], 0.90)};
}

}  // namespace bench
