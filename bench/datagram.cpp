// Datagrams: OrbNetDgSend (a fresh socket per datagram, as the library is
// built) to an endpoint read with OrbNetDgRecv, against a raw send on a
// fresh socket and a raw receive. The raw receiver gets its time limit
// once, as a socket option; the library waits for readiness per call, since
// its limit belongs to the call. The receiver runs on a second thread.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "lib.h"
#include "peer.h"
#include "raw.h"
#include "scenarios.h"

namespace bench {
namespace {

constexpr int kStepSeconds = 10;
constexpr int kBytes = 64;
// Datagrams in flight at most: far below what the receive buffer holds, so
// none is dropped and every batch receives all it sent.
constexpr long kAhead = 32;

void keep_within_window(long sent, const std::atomic<long>& received) {
    while (sent - received.load(std::memory_order_acquire) >= kAhead) std::this_thread::yield();
}

double library_batch(OrbNetHandle endpoint, const OrbNetAddr& to, long datagrams) {
    std::atomic<long> received{0};
    auto receiver = start_peer([&] {
        char buffer[2048];
        OrbNetAddr from;
        for (long i = 0; i < datagrams; ++i) {
            if (OrbNetDgRecv(endpoint, buffer, sizeof buffer, &from, kStepSeconds) != kBytes) fail("OrbNetDgRecv");
            received.fetch_add(1, std::memory_order_release);
        }
    });
    char data[kBytes] = {7};
    const double started = now_seconds();
    for (long i = 0; i < datagrams; ++i) {
        keep_within_window(i, received);
        if (OrbNetDgSend(to, data, kBytes) != kBytes) fail("OrbNetDgSend");
    }
    receiver.join();
    const double took = now_seconds() - started;
    return took / static_cast<double>(datagrams) * 1e6;
}

double raw_batch(int endpoint, int port, long datagrams) {
    std::atomic<long> received{0};
    auto receiver = start_peer([&] {
        char buffer[2048];
        for (long i = 0; i < datagrams; ++i) {
            sockaddr_in from{};
            socklen_t len = sizeof from;
            if (::recvfrom(endpoint, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len) != kBytes)
                fail("raw recvfrom");
            received.fetch_add(1, std::memory_order_release);
        }
    });
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    char data[kBytes] = {7};
    const double started = now_seconds();
    for (long i = 0; i < datagrams; ++i) {
        keep_within_window(i, received);
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) fail("raw socket");
        if (::sendto(fd, data, kBytes, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to) != kBytes)
            fail("raw sendto");
        ::close(fd);
    }
    receiver.join();
    const double took = now_seconds() - started;
    return took / static_cast<double>(datagrams) * 1e6;
}

}  // namespace

std::vector<Row> bench_datagram(const Options& options) {
    const long datagrams = count_for(options, 5000, 500);
    const int rounds = rounds_for(options, 21, 5);

    OrbNetHandle endpoint = OrbNetServerDgStart(lib::loopback(0));
    if (endpoint == ORBNET_FAILED) fail("OrbNetServerDgStart");
    const OrbNetAddr to = lib::loopback(raw::port_of(static_cast<int>(endpoint->socket)));

    int raw_port = 0;
    int raw_endpoint = raw::datagram_loopback(&raw_port);
    timeval limit{kStepSeconds, 0};
    ::setsockopt(raw_endpoint, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    auto figures = alternate(rounds, {[&] { return library_batch(endpoint, to, datagrams); },
                                      [&] { return raw_batch(raw_endpoint, raw_port, datagrams); }});
    OrbNetServerDgStop(endpoint);
    ::close(raw_endpoint);
    return {make_row("datagrams 64 bytes, socket per send", "us/datagram", "datagram", Better::lower, figures[0],
                     figures[1], 0)};
}

}  // namespace bench
