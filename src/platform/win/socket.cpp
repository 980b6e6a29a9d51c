// Sockets over Windows Sockets 1.1.
#include <climits>

#include "platform/win/calls.h"
#include "platform/win/guard_page.h"

namespace orbnet::platform {
namespace {

// Not inheritable from the start where the system takes the flag, else
// changed at once; any failure is tried again without the flag.
// Why: docs/platform.md, "child processes". Overlapped, as socket() makes
// its sockets.
Socket open_socket(int type) {
    SOCKET s = sys.WSASocketW(AF_INET, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (s == INVALID_SOCKET) {
        s = sys.socket(AF_INET, type, 0);
        if (s != INVALID_SOCKET) sys.SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    }
    if (s == INVALID_SOCKET) return kNoSocket;
    const Socket kept = socket_of(s);
    if (kept == kNoSocket) sys.closesocket(s);
    return kept;
}

void set_int_option(Socket s, int level, int name, int value) {
    sys.setsockopt(native(s), level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

// The option is a DWORD of milliseconds.
void set_timeout(Socket s, int name, int seconds) {
    DWORD ms = transfer_limit_ms(seconds);
    sys.setsockopt(native(s), SOL_SOCKET, name, reinterpret_cast<const char*>(&ms), sizeof ms);
}

// Lengths arrive as size_t; the calls take an int.
int clamp_length(std::size_t size) { return size > INT_MAX ? INT_MAX : static_cast<int>(size); }

// A failed transfer call on a blocking socket: the time limit passed
// (WSAETIMEDOUT; would-block as on POSIX) or any other error.
Outcome transfer_error() {
    const int err = sys.WSAGetLastError();
    return (err == WSAETIMEDOUT || err == WSAEWOULDBLOCK) ? Outcome::timed_out : Outcome::failed;
}

// Makes a socket call again while it reports WSAEINTR.
// Why: docs/platform.md, "signals".
template <class Call>
auto unless_interrupted(Call call) {
    for (;;) {
        auto r = call();
        if (r != static_cast<decltype(r)>(SOCKET_ERROR) || sys.WSAGetLastError() != WSAEINTR) return r;
    }
}

}  // namespace

Socket open_stream() { return open_socket(SOCK_STREAM); }
Socket open_datagram() { return open_socket(SOCK_DGRAM); }

void close_socket(Socket s) { sys.closesocket(native(s)); }

void shutdown_both(Socket s) { sys.shutdown(native(s), SD_BOTH); }

bool set_nonblocking(Socket s, bool on) {
    u_long value = on ? 1 : 0;
    return sys.ioctlsocket(native(s), FIONBIO, &value) == 0;
}

bool bind_to(Socket s, const OrbNetSockAddr& local) {
    sockaddr_in a = to_native(local);
    return sys.bind(native(s), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool listen_native(Socket s, int backlog) { return sys.listen(native(s), backlog) == 0; }

Socket accept_pending(Socket listener, OrbNetSockAddr* peer, Outcome* how) {
    sockaddr_in a{};
    int len = sizeof a;
    SOCKET s = unless_interrupted([&] { return sys.accept(native(listener), reinterpret_cast<sockaddr*>(&a), &len); });
    if (s == INVALID_SOCKET) {
        // A connection reset or dropped while it waited is gone; so is the
        // reason to fail the wait. Windows reports it as reset; wine, for a
        // reset that came before the accept, as not connected.
        const int err = sys.WSAGetLastError();
        const bool nothing = err == WSAEWOULDBLOCK || err == WSAECONNRESET || err == WSAENOTCONN ||
                             err == WSAECONNABORTED;
        *how = nothing ? Outcome::would_block : Outcome::failed;
        return kNoSocket;
    }
    const Socket kept = socket_of(s);
    if (kept == kNoSocket) {
        sys.closesocket(s);
        *how = Outcome::failed;
        return kNoSocket;
    }
    // Made not inheritable here, whatever it came with.
    // Why: docs/platform.md, "child processes".
    sys.SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    // Blocking again, unlike the listener: docs/platform.md, "accepting".
    if (!set_nonblocking(kept, false)) {
        sys.closesocket(s);
        *how = Outcome::failed;
        return kNoSocket;
    }
    *peer = from_native(a);
    *how = Outcome::ok;
    return kept;
}

Outcome connect_start(Socket s, const OrbNetSockAddr& remote) {
    sockaddr_in a = to_native(remote);
    if (unless_interrupted([&] { return sys.connect(native(s), reinterpret_cast<sockaddr*>(&a), sizeof a); }) == 0)
        return Outcome::ok;
    // A non-blocking connect under way reports would-block here.
    return sys.WSAGetLastError() == WSAEWOULDBLOCK ? Outcome::in_progress : Outcome::failed;
}

bool connect_succeeded(Socket s) {
    int err = 0;
    int len = sizeof err;
    if (sys.getsockopt(native(s), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len) != 0) return false;
    return err == 0;
}

void set_recv_buffer(Socket s, int bytes) { set_int_option(s, SOL_SOCKET, SO_RCVBUF, bytes); }
void set_send_buffer(Socket s, int bytes) { set_int_option(s, SOL_SOCKET, SO_SNDBUF, bytes); }
void set_keepalive(Socket s, bool on) { set_int_option(s, SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0); }
void set_nodelay(Socket s, bool on) { set_int_option(s, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

bool set_broadcast(Socket s, bool on) {
    BOOL value = on ? TRUE : FALSE;
    return sys.setsockopt(native(s), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&value),
                        sizeof value) == 0;
}

void set_recv_timeout(Socket s, int seconds) { set_timeout(s, SO_RCVTIMEO, seconds); }
void set_send_timeout(Socket s, int seconds) { set_timeout(s, SO_SNDTIMEO, seconds); }

std::uint32_t send_buffer_size(Socket s) {
    // Reported as it was set: no correction as on Linux.
    int value = 0;
    int len = sizeof value;
    if (sys.getsockopt(native(s), SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&value), &len) != 0 || value < 0)
        return 0;
    return static_cast<std::uint32_t>(value);
}

// Windows lets a program set the send buffer to 0, so there is no floor:
// every send reads the size.
std::uint32_t send_buffer_floor() { return 0; }

// Half the buffer: docs/platform.md, "whole-buffer send chunk".
std::uint32_t whole_send_chunk(std::uint32_t send_buffer) { return send_buffer > 1 ? send_buffer / 2 : send_buffer; }

long recv_native(Socket s, void* buffer, std::size_t size, const TransferLimit& limit, Outcome* how) {
    // The limit runs out in the wait (docs/platform.md, "time limits of
    // transfers"); the option stays set, a backstop for data another thread
    // takes in between. The wait is for the option's own (wrapped)
    // millisecond count.
    if (!limit.none()) {
        const Ready ready = wait_readable(s, Deadline::after(limit.ms()));
        if (ready != Ready::yes) {
            *how = ready == Ready::timed_out ? Outcome::timed_out : Outcome::failed;
            return -1;
        }
    }
    // A guard page in the buffer would lose its guard inside the call
    // (guard_page.h): the data stays queued.
    const int length = clamp_length(size);
    if (reaches_guard_page(buffer, length)) {
        *how = Outcome::failed;
        return -1;
    }
    int n = unless_interrupted([&] { return sys.recv(native(s), static_cast<char*>(buffer), length, 0); });
    *how = n == SOCKET_ERROR ? transfer_error() : Outcome::ok;
    return n == SOCKET_ERROR ? -1 : n;
}

long send_native(Socket s, const void* data, std::size_t size, const TransferLimit& limit, Outcome* how) {
    // Room to send, or the end of the connection, first, within the
    // option's own (wrapped) millisecond count: docs/platform.md, "send
    // wait"; look_once says how.
    const Ready ready = wait_sendable(s, limit.none() ? Deadline::never() : Deadline::after(limit.ms()));
    if (ready != Ready::yes) {
        *how = ready == Ready::timed_out ? Outcome::timed_out : Outcome::failed;
        return -1;
    }
    // Windows reads the data inside the call, as a receive writes (guard_page.h).
    const int length = clamp_length(size);
    if (reaches_guard_page(data, length)) {
        *how = Outcome::failed;
        return -1;
    }
    // A peer that went away is an error result; Windows raises no signal.
    int n = unless_interrupted([&] { return sys.send(native(s), static_cast<const char*>(data), length, 0); });
    *how = n == SOCKET_ERROR ? transfer_error() : Outcome::ok;
    return n == SOCKET_ERROR ? -1 : n;
}

long receive_from(Socket s, void* buffer, std::size_t size, OrbNetSockAddr* from) {
    sockaddr_in a{};
    int len = sizeof a;
    // A datagram longer than the buffer fills it and fails (WSAEMSGSIZE),
    // which is the -1 the platform layer promises; a guard page in it gives
    // -1 before the call, the datagram left queued (guard_page.h).
    const int length = clamp_length(size);
    if (reaches_guard_page(buffer, length)) return -1;
    int n = unless_interrupted([&] {
        return sys.recvfrom(native(s), static_cast<char*>(buffer), length, 0,
                            reinterpret_cast<sockaddr*>(&a), &len);
    });
    if (n == SOCKET_ERROR) return -1;
    *from = from_native(a);
    return n;
}

// Never looks: the caller waits first. Why: docs/platform.md, "datagram
// receive".
long receive_queued(Socket, void*, std::size_t, OrbNetSockAddr*, Outcome* how) {
    *how = Outcome::would_block;
    return -1;
}

long send_to(Socket s, const void* data, std::size_t size, const OrbNetSockAddr& to) {
    sockaddr_in a = to_native(to);
    const int length = clamp_length(size);
    if (reaches_guard_page(data, length)) return -1;  // guard_page.h
    int n = unless_interrupted([&] {
        return sys.sendto(native(s), static_cast<const char*>(data), length, 0,
                          reinterpret_cast<const sockaddr*>(&a), sizeof a);
    });
    return n == SOCKET_ERROR ? -1 : n;
}

bool local_address(Socket s, OrbNetSockAddr* out) {
    sockaddr_in a{};
    int len = sizeof a;
    if (sys.getsockname(native(s), reinterpret_cast<sockaddr*>(&a), &len) != 0) return false;
    *out = from_native(a);
    return true;
}

}  // namespace orbnet::platform
