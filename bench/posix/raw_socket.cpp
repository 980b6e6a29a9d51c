// The raw baseline on BSD sockets and poll.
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

constexpr std::size_t kSmallestSendBuffer = 2048;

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

void close_socket(int fd) { ::close(fd); }

long send_once(int fd, const void* data, std::size_t size) {
    return static_cast<long>(::send(fd, data, size, MSG_NOSIGNAL));
}

long recv_once(int fd, void* buffer, std::size_t size) { return static_cast<long>(::recv(fd, buffer, size, 0)); }

std::size_t library_send_options(int fd, std::size_t size) {
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    // The size is read back only above Linux's smallest send buffer, and
    // the whole-buffer send's chunk is the buffer (reported doubled).
    if (size <= kSmallestSendBuffer) return size;
    int doubled = 0;
    socklen_t len = sizeof doubled;
    ::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &doubled, &len);
    return static_cast<std::size_t>(doubled / 2);
}

void library_recv_options(int fd) {
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// The time limit on the socket bounds the call itself: no wait first, and
// the kernel reports a bad buffer as an error, so no look at it either.
void library_before_send(int, const void*, std::size_t) {}
void library_before_recv(int, void*, std::size_t) {}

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
