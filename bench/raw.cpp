#include "raw.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "harness.h"

namespace raw {
namespace {

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

void check(bool ok, const char* what) {
    if (!ok) bench::fail(std::string("raw ") + what + ": " + std::strerror(errno));
}

void set_int(int fd, int level, int name, int value) {
    ::setsockopt(fd, level, name, &value, sizeof value);
}

void set_nonblocking(int fd, bool on) {
    int value = on ? 1 : 0;
    ::ioctl(fd, FIONBIO, &value);
}

void wait_for(int fd, short events) {
    pollfd p{fd, events, 0};
    int r;
    do r = ::poll(&p, 1, 10000);
    while (r < 0 && errno == EINTR);
    check(r > 0, "poll");
}

}  // namespace

int listen_loopback(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(fd >= 0, "socket");
    sockaddr_in a = loopback(0);
    check(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "bind");
    set_nonblocking(fd, true);
    check(::listen(fd, 5) == 0, "listen");
    *port = port_of(fd);
    return fd;
}

int connect_loopback(int port, bool tune_it) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    check(fd >= 0, "socket");
    sockaddr_in a = loopback(port);
    set_nonblocking(fd, true);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        check(errno == EINPROGRESS, "connect");
        wait_for(fd, POLLOUT);
        int err = 0;
        socklen_t len = sizeof err;
        check(::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0, "connect result");
    }
    set_nonblocking(fd, false);
    if (tune_it) tune(fd);
    return fd;
}

int accept_one(int listener, bool tune_it) {
    for (;;) {
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd >= 0) {
            if (tune_it) tune(fd);
            return fd;
        }
        check(errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR, "accept");
        wait_for(listener, POLLIN);
    }
}

void tune(int fd, Nagle nagle) {
    set_int(fd, SOL_SOCKET, SO_RCVBUF, kBufferBytes);
    set_int(fd, SOL_SOCKET, SO_SNDBUF, kBufferBytes);
    set_int(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    if (nagle == Nagle::off) set_int(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}

void close_stream(int fd) {
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

void send_all(int fd, const void* data, std::size_t size, std::size_t chunk) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size < chunk ? size : chunk, MSG_NOSIGNAL);
        check(n > 0, "send");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void recv_exact(int fd, void* buffer, std::size_t size) {
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = ::recv(fd, p, size, 0);
        check(n > 0, "recv");
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

Pair connect_pair(bool tune_it, Nagle nagle) {
    int port = 0;
    int listener = listen_loopback(&port);
    Pair pair;
    pair.client = connect_loopback(port, false);
    pair.server = accept_one(listener, false);
    if (tune_it) {
        tune(pair.client, nagle);
        tune(pair.server, nagle);
    }
    ::close(listener);
    return pair;
}

void close_pair(Pair& pair) {
    close_stream(pair.client);
    close_stream(pair.server);
    pair = Pair{};
}

void library_send_options(int fd) {
    // The scenarios' sends are small: the library sets the limit and reads
    // no send-buffer size for them.
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

void library_recv_options(int fd) {
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

void limit_pair(const Pair& pair) {
    for (int fd : {pair.client, pair.server}) {
        library_send_options(fd);
        library_recv_options(fd);
    }
}

namespace {

void put32(unsigned char* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

constexpr std::size_t kCodeMessageBytes = 44;

}  // namespace

void send_code(int fd, int code, bool as_library) {
    static const std::uint32_t fields[11] = {40, 1, 0, 40, 2, 1, 4, 0, 0, 4, 0};
    unsigned char m[kCodeMessageBytes];
    for (int i = 0; i < 11; ++i) put32(m + 4 * i, fields[i]);
    put32(m + 28, static_cast<std::uint32_t>(code));
    if (as_library) library_send_options(fd);
    send_all(fd, m, sizeof m, kChunkBytes);
}

int recv_code(int fd, bool as_library) {
    unsigned char m[kCodeMessageBytes];
    if (as_library) {
        // The limit once per message, the length field apart from the block.
        library_recv_options(fd);
        recv_exact(fd, m, 4);
        recv_exact(fd, m + 4, sizeof m - 4);
    } else {
        recv_exact(fd, m, sizeof m);
    }
    // The checks a careful raw reader makes: length, block id, item id and size.
    if (get32(m) != 40 || get32(m + 4) != 1 || get32(m + 20) != 1 || get32(m + 24) != 4) bench::fail("raw message");
    return static_cast<int>(get32(m + 28));
}

long receive_datagram(int fd, void* buffer, std::size_t size, char* from_text, int* from_port) {
    sockaddr_in from{};
    socklen_t len = sizeof from;
    ssize_t n = ::recvfrom(fd, buffer, size, MSG_DONTWAIT | MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        wait_for(fd, POLLIN);
        len = sizeof from;
        n = ::recvfrom(fd, buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
    }
    check(n >= 0 && static_cast<std::size_t>(n) <= size, "recvfrom");
    ::inet_ntop(AF_INET, &from.sin_addr, from_text, INET_ADDRSTRLEN);
    *from_port = ntohs(from.sin_port);
    return static_cast<long>(n);
}

int datagram_loopback(int* port) {
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    check(fd >= 0, "socket");
    sockaddr_in a = loopback(0);
    check(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "bind");
    *port = port_of(fd);
    return fd;
}

int port_of(int fd) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    check(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0, "getsockname");
    return ntohs(a.sin_port);
}

}  // namespace raw
