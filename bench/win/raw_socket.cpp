// The raw baseline on Windows Sockets and select. The socket layer is the
// one the library started (OrbNetInit, before any scenario runs).
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <string>

#include "harness.h"
#include "raw.h"

namespace raw {
namespace {

constexpr DWORD kLimitMs = 10000;

SOCKET native(int fd) { return static_cast<SOCKET>(static_cast<unsigned>(fd)); }

sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

void check(bool ok, const char* what) {
    if (!ok) bench::fail(std::string("raw ") + what + ": Windows Sockets error " + std::to_string(WSAGetLastError()));
}

int kept(SOCKET s) {
    check(s != INVALID_SOCKET, "socket");
    return static_cast<int>(static_cast<unsigned>(s));
}

void set_int(int fd, int level, int name, int value) {
    ::setsockopt(native(fd), level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

void set_nonblocking(int fd, bool on) {
    u_long value = on ? 1 : 0;
    ::ioctlsocket(native(fd), FIONBIO, &value);
}

void only(fd_set* set, int fd) {
    set->fd_count = 1;
    set->fd_array[0] = native(fd);
}

// One select on the socket in the sets asked for, as the library looks.
void wait_for(int fd, bool reads, bool writes, bool errors) {
    fd_set r, w, e;
    only(&r, fd);
    only(&w, fd);
    only(&e, fd);
    timeval tv{static_cast<long>(kLimitMs / 1000), 0};
    const int n = ::select(0, reads ? &r : nullptr, writes ? &w : nullptr, errors ? &e : nullptr, &tv);
    check(n > 0, "select");
}

// The library's look for a guard page in the bytes a transfer may touch,
// made before each send and receive call: one VirtualQuery per region, so
// one for a buffer inside one allocation. Its answer is not needed here.
bool reaches_guard_page(const void* data, std::size_t size) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t at = start;
    MEMORY_BASIC_INFORMATION info;
    while (at - start < size && ::VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == sizeof info &&
           info.State == MEM_COMMIT && !(info.Protect & PAGE_NOACCESS)) {
        if (info.Protect & PAGE_GUARD) return true;
        at = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return false;
}

}  // namespace

int listen_loopback(int* port) {
    int fd = kept(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = loopback(0);
    check(::bind(native(fd), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "bind");
    set_nonblocking(fd, true);
    check(::listen(native(fd), 5) == 0, "listen");
    *port = port_of(fd);
    return fd;
}

int connect_loopback(int port, bool tune_it) {
    int fd = kept(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = loopback(port);
    set_nonblocking(fd, true);
    if (::connect(native(fd), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        check(WSAGetLastError() == WSAEWOULDBLOCK, "connect");
        // A failed connect shows in the exception set, not as writable.
        wait_for(fd, false, true, true);
        int err = 0;
        int len = sizeof err;
        check(::getsockopt(native(fd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) == 0 && err == 0,
              "connect result");
    }
    set_nonblocking(fd, false);
    if (tune_it) tune(fd);
    return fd;
}

int accept_one(int listener, bool tune_it) {
    for (;;) {
        sockaddr_in peer{};
        int len = sizeof peer;
        SOCKET s = ::accept(native(listener), reinterpret_cast<sockaddr*>(&peer), &len);
        if (s != INVALID_SOCKET) {
            // As the library: not inherited by child processes, and back to
            // blocking mode (an accepted socket takes the listener's).
            ::SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
            const int fd = kept(s);
            set_nonblocking(fd, false);
            if (tune_it) tune(fd);
            return fd;
        }
        check(WSAGetLastError() == WSAEWOULDBLOCK, "accept");
        wait_for(listener, true, false, false);
    }
}

void tune(int fd, Nagle nagle) {
    set_int(fd, SOL_SOCKET, SO_RCVBUF, kBufferBytes);
    set_int(fd, SOL_SOCKET, SO_SNDBUF, kBufferBytes);
    set_int(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
    if (nagle == Nagle::off) set_int(fd, IPPROTO_TCP, TCP_NODELAY, 1);
}

void close_stream(int fd) {
    ::shutdown(native(fd), SD_BOTH);
    ::closesocket(native(fd));
}

void close_socket(int fd) { ::closesocket(native(fd)); }

long send_once(int fd, const void* data, std::size_t size) {
    const int n = ::send(native(fd), static_cast<const char*>(data), static_cast<int>(size), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

long recv_once(int fd, void* buffer, std::size_t size) {
    const int n = ::recv(native(fd), static_cast<char*>(buffer), static_cast<int>(size), 0);
    return n == SOCKET_ERROR ? -1 : n;
}

std::size_t library_send_options(int fd, std::size_t) {
    // Windows lets a program set the send buffer to 0: the library reads
    // its size before every send, and a whole-buffer send hands each call
    // half of it. The limit is a DWORD of milliseconds.
    int buffer = 0;
    int len = sizeof buffer;
    ::getsockopt(native(fd), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&buffer), &len);
    ::setsockopt(native(fd), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&kLimitMs), sizeof kLimitMs);
    return buffer > 1 ? static_cast<std::size_t>(buffer / 2) : static_cast<std::size_t>(buffer);
}

void library_recv_options(int fd) {
    ::setsockopt(native(fd), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&kLimitMs), sizeof kLimitMs);
}

// Room to send, or the connection's end (a reset shows only as readable).
// The library looks further only when the socket is readable alone with
// unread data (FIONREAD, then a wait for room alone), which no transfer
// here meets: each side sends only after reading all it was sent.
void library_before_send(int fd, const void* data, std::size_t size) {
    wait_for(fd, true, true, true);
    reaches_guard_page(data, size);
}

// Data, so that the limit runs out in the wait and never inside the call.
void library_before_recv(int fd, void* buffer, std::size_t size) {
    wait_for(fd, true, false, false);
    reaches_guard_page(buffer, size);
}

int port_of(int fd) {
    sockaddr_in a{};
    int len = sizeof a;
    check(::getsockname(native(fd), reinterpret_cast<sockaddr*>(&a), &len) == 0, "getsockname");
    return ntohs(a.sin_port);
}

}  // namespace raw
