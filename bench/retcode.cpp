// Return codes: OrbNetSendRetCode / OrbNetRecvRetCode round trips against a
// raw exchange of the same 44 bytes (length field and property block), the
// answering peer on a second thread. A third variant makes the library's
// system calls on raw sockets: the option calls with every transfer (and on
// Windows the waits), the length field received apart from the block.
#include <thread>

#include "lib.h"
#include "peer.h"
#include "raw.h"
#include "round_trips.h"
#include "scenarios.h"

namespace bench {
namespace {

double library_batch(const lib::Pair& pair, long trips) {
    auto answer = start_peer([&] {
        for (long i = 0; i < trips; ++i) {
            int code = OrbNetRecvRetCode(pair.server);
            if (code != static_cast<int>(i)) fail("peer OrbNetRecvRetCode");
            if (OrbNetSendRetCode(pair.server, code) != 40) fail("peer OrbNetSendRetCode");
        }
    });
    const double started = now_seconds();
    for (long i = 0; i < trips; ++i) {
        if (OrbNetSendRetCode(pair.client, static_cast<int>(i)) != 40) fail("OrbNetSendRetCode");
        if (OrbNetRecvRetCode(pair.client) != static_cast<int>(i)) fail("OrbNetRecvRetCode");
    }
    const double took = now_seconds() - started;
    answer.join();
    return took / static_cast<double>(trips) * 1e6;
}

double raw_batch(const raw::Pair& pair, long trips, bool as_library) {
    auto answer = start_peer([&] {
        for (long i = 0; i < trips; ++i) {
            int code = raw::recv_code(pair.server, as_library);
            if (code != static_cast<int>(i)) fail("peer raw code");
            raw::send_code(pair.server, code, as_library);
        }
    });
    const double started = now_seconds();
    for (long i = 0; i < trips; ++i) {
        raw::send_code(pair.client, static_cast<int>(i), as_library);
        if (raw::recv_code(pair.client, as_library) != static_cast<int>(i)) fail("raw code");
    }
    const double took = now_seconds() - started;
    answer.join();
    return took / static_cast<double>(trips) * 1e6;
}

}  // namespace

std::vector<Row> bench_retcode(const Options& options) {
    auto figures = round_trips_three_ways(options, library_batch, raw_batch);
    Row reference = make_row("return codes ref: raw + the same calls", "us/round trip", "retcode_same_calls",
                             Better::lower, figures[0], figures[2], 0);
    reference.note = "the raw column makes the library's system calls: option calls with every transfer (and "
                     "on Windows its waits and guard-page looks), the length field received apart from the block";
    return {make_row("return codes 44 bytes each way", "us/round trip", "retcode", Better::lower, figures[0],
                     figures[1], 0.85),
            reference};
}

}  // namespace bench
