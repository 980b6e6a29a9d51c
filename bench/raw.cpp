#include "raw.h"

#include <arpa/inet.h>
#include <netinet/in.h>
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
    wait_for(listener, POLLIN);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
    check(fd >= 0, "accept");
    if (tune_it) tune(fd);
    return fd;
}

void tune(int fd) {
    set_int(fd, SOL_SOCKET, SO_RCVBUF, kBufferBytes);
    set_int(fd, SOL_SOCKET, SO_SNDBUF, kBufferBytes);
    set_int(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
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

Pair connect_pair(bool tune_it) {
    int port = 0;
    int listener = listen_loopback(&port);
    Pair pair;
    pair.client = connect_loopback(port, tune_it);
    pair.server = accept_one(listener, tune_it);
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
