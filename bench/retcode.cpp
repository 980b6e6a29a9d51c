// Return codes: OrbNetSendRetCode / OrbNetRecvRetCode round trips against a
// raw exchange of the same 44 bytes (length field and property block), the
// answering peer on a second thread. A third variant makes the library's
// system calls on raw sockets: the option calls with every transfer and the
// length field received apart from the block.
#include <cstdint>
#include <cstring>
#include <thread>

#include "lib.h"
#include "peer.h"
#include "raw.h"
#include "scenarios.h"

namespace bench {
namespace {

constexpr int kMessageBytes = 44;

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

void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The message as a raw program would write it: fixed fields, the code at 28.
void raw_send_code(int fd, int code, bool as_library) {
    static const std::uint32_t fields[11] = {40, 1, 0, 40, 2, 1, 4, 0, 0, 4, 0};
    unsigned char m[kMessageBytes];
    for (int i = 0; i < 11; ++i) put32(m + 4 * i, fields[i]);
    put32(m + 28, static_cast<std::uint32_t>(code));
    if (as_library) raw::library_send_options(fd);
    raw::send_all(fd, m, sizeof m, raw::kChunkBytes);
}

int raw_recv_code(int fd, bool as_library) {
    unsigned char m[kMessageBytes];
    if (as_library) {
        // The limit once per message, the length field apart from the block.
        raw::library_recv_options(fd);
        raw::recv_exact(fd, m, 4);
        raw::recv_exact(fd, m + 4, sizeof m - 4);
    } else {
        raw::recv_exact(fd, m, sizeof m);
    }
    // The checks a careful raw reader makes: length, block id, item id and size.
    if (get32(m) != 40 || get32(m + 4) != 1 || get32(m + 20) != 1 || get32(m + 24) != 4) fail("raw message");
    return static_cast<int>(get32(m + 28));
}

double raw_batch(const raw::Pair& pair, long trips, bool as_library) {
    auto answer = start_peer([&] {
        for (long i = 0; i < trips; ++i) {
            int code = raw_recv_code(pair.server, as_library);
            if (code != static_cast<int>(i)) fail("peer raw code");
            raw_send_code(pair.server, code, as_library);
        }
    });
    const double started = now_seconds();
    for (long i = 0; i < trips; ++i) {
        raw_send_code(pair.client, static_cast<int>(i), as_library);
        if (raw_recv_code(pair.client, as_library) != static_cast<int>(i)) fail("raw code");
    }
    const double took = now_seconds() - started;
    answer.join();
    return took / static_cast<double>(trips) * 1e6;
}

}  // namespace

std::vector<Row> bench_retcode(const Options& options) {
    const long trips = count_for(options, 10000, 1000);
    const int rounds = rounds_for(options, 21, 5);
    lib::Pair lp = lib::connect_pair();
    raw::Pair rp = raw::connect_pair(true);
    auto figures = alternate(rounds, {[&] { return library_batch(lp, trips); },
                                      [&] { return raw_batch(rp, trips, false); },
                                      [&] { return raw_batch(rp, trips, true); }});
    lib::close_pair(lp);
    raw::close_pair(rp);
    Row reference = make_row("return codes ref: raw + the same calls", "us/round trip", "retcode_same_calls",
                             Better::lower, figures[0], figures[2], 0);
    reference.note = "the raw column makes the library's system calls: option calls with every transfer, the "
                     "length field received apart from the block";
    return {make_row("return codes 44 bytes each way", "us/round trip", "retcode", Better::lower, figures[0],
                     figures[1], 0.85),
            reference};
}

}  // namespace bench
