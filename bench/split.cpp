// Split request: the client sends a 4-byte header and a 100-byte body in
// two OrbNetSend calls and reads the return code; the server reads both
// with OrbNetRecvBuffer and answers with OrbNetSendRetCode. The raw rows
// make the same calls on raw sockets, once with the send delay off as the
// library has it, once with the kernel's default (Nagle's algorithm): there
// the body waits for the acknowledgement of the header, which the server
// delays while it waits for the body.
#include <thread>

#include "lib.h"
#include "peer.h"
#include "raw.h"
#include "scenarios.h"

namespace bench {
namespace {

constexpr int kStepSeconds = 10;
constexpr unsigned kHeader = 4;
constexpr unsigned kBody = 100;

double library_batch(const lib::Pair& pair, long requests) {
    auto server = start_peer([&] {
        char header[kHeader];
        char body[kBody];
        for (long i = 0; i < requests; ++i) {
            if (OrbNetRecvBuffer(pair.server, header, kHeader, kStepSeconds) != static_cast<int>(kHeader))
                fail("peer OrbNetRecvBuffer header");
            if (OrbNetRecvBuffer(pair.server, body, kBody, kStepSeconds) != static_cast<int>(kBody))
                fail("peer OrbNetRecvBuffer body");
            if (OrbNetSendRetCode(pair.server, static_cast<int>(i)) != 40) fail("peer OrbNetSendRetCode");
        }
    });
    const char header[kHeader] = {1, 2, 3, 4};
    const char body[kBody] = {5};
    const double started = now_seconds();
    for (long i = 0; i < requests; ++i) {
        if (OrbNetSend(pair.client, header, kHeader, kStepSeconds) != static_cast<int>(kHeader)) fail("OrbNetSend");
        if (OrbNetSend(pair.client, body, kBody, kStepSeconds) != static_cast<int>(kBody)) fail("OrbNetSend");
        if (OrbNetRecvRetCode(pair.client) != static_cast<int>(i)) fail("OrbNetRecvRetCode");
    }
    const double took = now_seconds() - started;
    server.join();
    return took / static_cast<double>(requests) * 1e6;
}

// OrbNetSend: its options and wait (raw.h), then one send.
void raw_send(int fd, const char* data, unsigned size) {
    raw::library_send_options(fd, size);
    raw::library_before_send(fd, data, size);
    if (raw::send_once(fd, data, size) != static_cast<long>(size)) fail("raw send");
}

// OrbNetRecvBuffer: the receive time limit, then receives (each after the
// library's wait) until all came.
void raw_recv_buffer(int fd, char* buffer, unsigned size) {
    raw::library_recv_options(fd);
    raw::recv_exact(fd, buffer, size, true);
}

double raw_batch(const raw::Pair& pair, long requests) {
    auto server = start_peer([&] {
        char header[kHeader];
        char body[kBody];
        for (long i = 0; i < requests; ++i) {
            raw_recv_buffer(pair.server, header, kHeader);
            raw_recv_buffer(pair.server, body, kBody);
            raw::send_code(pair.server, static_cast<int>(i), true);
        }
    });
    const char header[kHeader] = {1, 2, 3, 4};
    const char body[kBody] = {5};
    const double started = now_seconds();
    for (long i = 0; i < requests; ++i) {
        raw_send(pair.client, header, kHeader);
        raw_send(pair.client, body, kBody);
        if (raw::recv_code(pair.client, true) != static_cast<int>(i)) fail("raw code");
    }
    const double took = now_seconds() - started;
    server.join();
    return took / static_cast<double>(requests) * 1e6;
}

}  // namespace

std::vector<Row> bench_split(const Options& options) {
    const long requests = count_for(options, 4000, 400);
    // Each request with the delay on waits for a delayed acknowledgement
    // (40 ms on Linux): a handful per batch shows it.
    const long stalled = options.quick ? 3 : 20;
    const int rounds = rounds_for(options, 15, 3);
    lib::Pair lp = lib::connect_pair();
    raw::Pair nodelay = raw::connect_pair(true);
    raw::Pair nagle = raw::connect_pair(true, raw::Nagle::on);
    auto figures = alternate(rounds, {[&] { return library_batch(lp, requests); },
                                      [&] { return raw_batch(nodelay, requests); },
                                      [&] { return raw_batch(nagle, stalled); }});
    lib::close_pair(lp);
    raw::close_pair(nodelay);
    raw::close_pair(nagle);
    Row main_row = make_row("split request 4+100 bytes, return code", "us/request", "split_request", Better::lower,
                            figures[0], figures[1], 0.90);
    main_row.note = "the raw column makes the library's calls on sockets with TCP_NODELAY, as the library's are";
    Row against_nagle = make_row("split request vs raw, Nagle on", "us/request", "split_request_vs_nagle",
                                 Better::lower, figures[0], figures[2], 0);
    against_nagle.note = "the raw column: the same calls on sockets with the kernel's default, Nagle's algorithm "
                         "on; each request waits for a delayed acknowledgement";
    return {main_row, against_nagle};
}

}  // namespace bench
