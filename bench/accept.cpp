// Accepts: OrbNetServerWaitForConnection on a listener with connections
// already queued, against the raw steps the library takes (an accept
// first, a wait only when nothing is pending, then the tuning). Only the
// accepts are timed; the connections are made before, raw, and closed after.
#include <algorithm>

#include "accept.h"
#include "lib.h"
#include "raw.h"
#include "scenarios.h"

namespace bench {
namespace {

constexpr int kStepSeconds = 10;
// Connections queued at a time: within the listening backlog of 5.
constexpr long kQueued = 4;

// Queues kQueued connections to port, runs accept_group (which accepts and
// keeps them), closes everything; returns the time accept_group took.
template <class AcceptGroup, class CloseAccepted>
double timed_group(int port, AcceptGroup accept_group, CloseAccepted close_accepted) {
    int clients[kQueued];
    for (long i = 0; i < kQueued; ++i) clients[i] = raw::connect_loopback(port, false);
    const double started = now_seconds();
    accept_group();
    const double took = now_seconds() - started;
    close_accepted();
    for (long i = 0; i < kQueued; ++i) raw::close_stream(clients[i]);
    return took;
}

// Accepts in groups of kQueued, each taken by accept_one and closed by
// close_one after the group's timing; microseconds per accept.
template <class Handle, class AcceptOne, class CloseOne>
double per_accept_us(int port, long accepts, AcceptOne accept_one, CloseOne close_one) {
    Handle accepted[kQueued];
    double took = 0;
    for (long done = 0; done < accepts; done += kQueued) {
        took += timed_group(
            port,
            [&] {
                for (long i = 0; i < kQueued; ++i) accepted[i] = accept_one();
            },
            [&] {
                for (long i = 0; i < kQueued; ++i) close_one(accepted[i]);
            });
    }
    return took / static_cast<double>(accepts) * 1e6;
}

}  // namespace

// Each batch gets its own listener, as in the connection scenario.
double accept_library_batch(long accepts) {
    int port = 0;
    OrbNetHandle listener = lib::listen_loopback(&port);
    const double us = per_accept_us<OrbNetHandle>(
        port, accepts,
        [&] {
            OrbNetHandle h = OrbNetServerWaitForConnection(listener, kStepSeconds);
            if (h == ORBNET_FAILED || h == ORBNET_TIMED_OUT) fail("OrbNetServerWaitForConnection");
            return h;
        },
        OrbNetCloseConnection);
    OrbNetServerStop(listener);
    return us;
}

double accept_raw_batch(long accepts) {
    int port = 0;
    int listener = raw::listen_loopback(&port);
    const double us = per_accept_us<int>(
        port, accepts, [&] { return raw::accept_one(listener, true); }, raw::close_stream);
    raw::close_socket(listener);
    return us;
}

long accepts_for(const Options& options, long full, long quick) {
    return std::max(kQueued, count_for(options, full, quick) / kQueued * kQueued);
}

std::vector<Row> bench_accept(const Options& options) {
    const long accepts = accepts_for(options, 1000, 100);
    const int rounds = rounds_for(options, 21, 5);
    auto figures =
        alternate(rounds, {[&] { return accept_library_batch(accepts); }, [&] { return accept_raw_batch(accepts); }});
    return {make_row("accept of a queued connection", "us/accept", "accept", Better::lower, figures[0], figures[1],
                     0.95)};
}

}  // namespace bench
