// Datagram receive: OrbNetDgRecv of datagrams already queued, with the
// sender reported, against the raw steps the library takes (a non-blocking
// receive first, a wait only for an empty queue, the sender as text). Only
// the receives are timed; the datagrams are sent before, from one socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "lib.h"
#include "raw.h"
#include "scenarios.h"

namespace bench {
namespace {

constexpr int kStepSeconds = 10;
constexpr int kBytes = 64;
// Datagrams queued at a time: far below what the receive buffer holds.
constexpr long kQueued = 32;

class Sender {
public:
    Sender() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0) fail("raw socket");
    }
    ~Sender() { ::close(fd_); }
    void queue(int port) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const char data[kBytes] = {7};
        for (long i = 0; i < kQueued; ++i)
            if (::sendto(fd_, data, kBytes, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != kBytes)
                fail("raw sendto");
    }

private:
    int fd_ = -1;
};

template <class Receive>
double per_datagram_us(const Sender& sender, int port, long datagrams, Receive receive) {
    double took = 0;
    for (long done = 0; done < datagrams; done += kQueued) {
        sender.queue(port);
        const double started = now_seconds();
        for (long i = 0; i < kQueued; ++i) receive();
        took += now_seconds() - started;
    }
    return took / static_cast<double>(datagrams) * 1e6;
}

}  // namespace

std::vector<Row> bench_dgrecv(const Options& options) {
    const long datagrams = std::max(kQueued, count_for(options, 8192, 1024) / kQueued * kQueued);
    const int rounds = rounds_for(options, 21, 5);

    OrbNetHandle endpoint = OrbNetServerDgStart(lib::loopback(0));
    if (endpoint == ORBNET_FAILED) fail("OrbNetServerDgStart");
    const int lib_port = raw::port_of(static_cast<int>(endpoint->socket));
    int raw_port = 0;
    const int raw_endpoint = raw::datagram_loopback(&raw_port);
    const Sender sender;

    auto library = [&] {
        return per_datagram_us(sender, lib_port, datagrams, [&] {
            char buffer[2048];
            OrbNetAddr from;
            if (OrbNetDgRecv(endpoint, buffer, sizeof buffer, &from, kStepSeconds) != kBytes) fail("OrbNetDgRecv");
        });
    };
    auto raw_variant = [&] {
        return per_datagram_us(sender, raw_port, datagrams, [&] {
            char buffer[2048];
            char from_text[INET_ADDRSTRLEN];
            int from_port = 0;
            if (raw::receive_datagram(raw_endpoint, buffer, sizeof buffer, from_text, &from_port) != kBytes)
                fail("raw receive");
        });
    };
    auto figures = alternate(rounds, {library, raw_variant});
    OrbNetServerDgStop(endpoint);
    ::close(raw_endpoint);
    return {make_row("datagram receive, queued, 64 bytes", "us/datagram", "dgrecv", Better::lower, figures[0],
                     figures[1], 0.90)};
}

}  // namespace bench
