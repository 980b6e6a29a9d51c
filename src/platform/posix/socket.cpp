// Sockets over the BSD interface.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix.h"

namespace orbnet::platform {
namespace {

Socket open_socket(int type) {
    if (!layer_started()) return kNoSocket;
    int s = sys.socket(AF_INET, type | SOCK_CLOEXEC, 0);
    return s < 0 ? kNoSocket : static_cast<Socket>(s);
}

void set_int_option(Socket s, int level, int name, int value) {
    sys.setsockopt(fd(s), level, name, &value, sizeof value);
}

void set_timeout(Socket s, int name, int seconds) {
    timeval tv = timeval_of<timeval>(transfer_limit_ms(seconds));
    sys.setsockopt(fd(s), SOL_SOCKET, name, &tv, sizeof tv);
}

std::int64_t timeval_ms(const timeval& tv) {
    return static_cast<std::int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

// A transfer call interrupted by a signal is made again with what is left
// of the socket's time limit, so a signal neither fails the call nor
// stretches the limit. The option is put back afterwards.
template <class Call>
long resumed_after_signals(Socket s, int timeout_option, Call call, Outcome* how) {
    const std::int64_t started = monotonic_ms();
    timeval configured{};
    bool shortened = false;
    long n;
    for (;;) {
        n = call();
        if (n >= 0) {
            *how = Outcome::ok;
            break;
        }
        if (errno != EINTR) {
            // On a blocking socket, would-block means the time limit passed.
            *how = (errno == EAGAIN || errno == EWOULDBLOCK) ? Outcome::timed_out : Outcome::failed;
            break;
        }
        if (!shortened) {
            socklen_t len = sizeof configured;
            sys.getsockopt(fd(s), SOL_SOCKET, timeout_option, &configured, &len);
        }
        const std::int64_t limit = timeval_ms(configured);
        if (limit == 0) continue;  // no limit: just call again
        const std::int64_t left = Deadline::after(started, limit).left_ms();
        if (left == 0) {
            *how = Outcome::timed_out;
            break;
        }
        timeval tv = timeval_of<timeval>(left);
        sys.setsockopt(fd(s), SOL_SOCKET, timeout_option, &tv, sizeof tv);
        shortened = true;
    }
    if (shortened) sys.setsockopt(fd(s), SOL_SOCKET, timeout_option, &configured, sizeof configured);
    return n;
}

}  // namespace

Socket open_stream() { return open_socket(SOCK_STREAM); }
Socket open_datagram() { return open_socket(SOCK_DGRAM); }

void close_socket(Socket s) {
    // Never retried: Linux releases the descriptor even when close is
    // interrupted, and a retry could close a descriptor reused meanwhile.
    sys.close(fd(s));
}

void shutdown_both(Socket s) { sys.shutdown(fd(s), SHUT_RDWR); }

bool set_nonblocking(Socket s, bool on) {
    int value = on ? 1 : 0;
    return sys.set_nonblocking(fd(s), &value) == 0;
}

bool bind_to(Socket s, const OrbNetSockAddr& local) {
    sockaddr_in a = to_native(local);
    return sys.bind(fd(s), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool listen_native(Socket s, int backlog) { return sys.listen(fd(s), backlog) == 0; }

Socket accept_pending(Socket listener, OrbNetSockAddr* peer, Outcome* how) {
    for (;;) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        // Blocking, unlike the listener: docs/platform.md, "accepting".
        int s = sys.accept4(fd(listener), reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC);
        if (s >= 0) {
            *peer = from_native(a);
            *how = Outcome::ok;
            return static_cast<Socket>(s);
        }
        if (errno == EINTR) continue;
        // A connection reset while it waited is gone; so is the reason to
        // fail the wait.
        bool nothing = errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED ||
                       errno == EPROTO;
        *how = nothing ? Outcome::would_block : Outcome::failed;
        return kNoSocket;
    }
}

Outcome connect_start(Socket s, const OrbNetSockAddr& remote) {
    sockaddr_in a = to_native(remote);
    for (;;) {
        if (sys.connect(fd(s), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return Outcome::ok;
        // Interrupted: asked again, the call says where the attempt stands
        // (under way, made, or not yet started and now started), so no
        // guess is made about what the signal cut short.
        if (errno == EINTR) continue;
        if (errno == EINPROGRESS || errno == EALREADY) return Outcome::in_progress;
        if (errno == EISCONN) return Outcome::ok;
        return Outcome::failed;
    }
}

bool connect_succeeded(Socket s) {
    int err = 0;
    socklen_t len = sizeof err;
    if (sys.getsockopt(fd(s), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return false;
    return err == 0;
}

void set_recv_buffer(Socket s, int bytes) { set_int_option(s, SOL_SOCKET, SO_RCVBUF, bytes); }
void set_send_buffer(Socket s, int bytes) { set_int_option(s, SOL_SOCKET, SO_SNDBUF, bytes); }
void set_keepalive(Socket s, bool on) { set_int_option(s, SOL_SOCKET, SO_KEEPALIVE, on ? 1 : 0); }
void set_nodelay(Socket s, bool on) { set_int_option(s, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0); }

bool set_broadcast(Socket s, bool on) {
    int value = on ? 1 : 0;
    return sys.setsockopt(fd(s), SOL_SOCKET, SO_BROADCAST, &value, sizeof value) == 0;
}

void set_recv_timeout(Socket s, int seconds) { set_timeout(s, SO_RCVTIMEO, seconds); }
void set_send_timeout(Socket s, int seconds) { set_timeout(s, SO_SNDTIMEO, seconds); }

std::uint32_t send_buffer_size(Socket s) {
    int value = 0;
    socklen_t len = sizeof value;
    if (sys.getsockopt(fd(s), SOL_SOCKET, SO_SNDBUF, &value, &len) != 0 || value < 0) return 0;
    // Linux doubles the size it was given to cover its own bookkeeping.
    return static_cast<std::uint32_t>(value / 2);
}

// Linux never goes below 2 KiB of payload plus its bookkeeping
// (SOCK_MIN_SNDBUF), whatever a program asks for.
std::uint32_t send_buffer_floor() { return 2048; }

std::uint32_t whole_send_chunk(std::uint32_t send_buffer) { return send_buffer; }

long recv_native(Socket s, void* buffer, std::size_t size, const TransferLimit& /*the option's*/, Outcome* how) {
    return resumed_after_signals(
        s, SO_RCVTIMEO, [&] { return static_cast<long>(sys.recv(fd(s), buffer, size, 0)); }, how);
}

long send_native(Socket s, const void* data, std::size_t size, const TransferLimit& /*the option's*/, Outcome* how) {
    // MSG_NOSIGNAL: a peer that went away is an error result, not a SIGPIPE
    // in the host process, and the host's signal settings stay untouched.
    return resumed_after_signals(
        s, SO_SNDTIMEO, [&] { return static_cast<long>(sys.send(fd(s), data, size, MSG_NOSIGNAL)); }, how);
}

namespace {

// One receive with the given flags on top of MSG_TRUNC, which reports the
// datagram's real length, so a datagram that did not fit is told apart
// from one that did.
long receive_datagram(Socket s, void* buffer, std::size_t size, int flags, OrbNetSockAddr* from, Outcome* how) {
    for (;;) {
        sockaddr_in a{};
        socklen_t len = sizeof a;
        ssize_t n = sys.recvfrom(fd(s), buffer, size, flags | MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &len);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *how = (errno == EAGAIN || errno == EWOULDBLOCK) ? Outcome::would_block : Outcome::failed;
            return -1;
        }
        if (static_cast<std::size_t>(n) > size) {
            *how = Outcome::failed;
            return -1;
        }
        *from = from_native(a);
        *how = Outcome::ok;
        return static_cast<long>(n);
    }
}

}  // namespace

long receive_from(Socket s, void* buffer, std::size_t size, OrbNetSockAddr* from) {
    Outcome how;
    return receive_datagram(s, buffer, size, 0, from, &how);
}

long receive_queued(Socket s, void* buffer, std::size_t size, OrbNetSockAddr* from, Outcome* how) {
    return receive_datagram(s, buffer, size, MSG_DONTWAIT, from, how);
}

long send_to(Socket s, const void* data, std::size_t size, const OrbNetSockAddr& to) {
    sockaddr_in a = to_native(to);
    for (;;) {
        ssize_t n = sys.sendto(fd(s), data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a);
        if (n < 0 && errno == EINTR) continue;
        return static_cast<long>(n);
    }
}

bool local_address(Socket s, OrbNetSockAddr* out) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (sys.getsockname(fd(s), reinterpret_cast<sockaddr*>(&a), &len) != 0) return false;
    *out = from_native(a);
    return true;
}

}  // namespace orbnet::platform
