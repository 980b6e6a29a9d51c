// One bounded readiness look over select, one socket at a time, and the
// clock the deadlines keep.
#include "platform/win/calls.h"

namespace orbnet::platform {
namespace {

void only(fd_set* set, Socket s) {
    set->fd_count = 1;
    set->fd_array[0] = native(s);
}

// How long a send wait that found the socket readable only for unread
// data waits for room alone before it looks again for a reset.
constexpr int kResetLookMs = 100;

// Bytes from the peer wait unread. A reset or the end of the stream leaves
// none to count, and a count that fails is taken as nothing: the send that
// follows reports what happened.
bool data_unread(Socket s) {
    u_long count = 0;
    return sys.ioctlsocket(native(s), FIONREAD, &count) == 0 && count > 0;
}

}  // namespace

// The performance counter: 64 bits that never wrap, and on Windows XP and
// later the calls cannot fail. (std::chrono::steady_clock of the runtime
// the library is built with reads the system time, which can jump.)
std::int64_t monotonic_ms() {
    LARGE_INTEGER count, frequency;
    ::QueryPerformanceCounter(&count);
    ::QueryPerformanceFrequency(&frequency);
    const std::int64_t f = frequency.QuadPart;
    return count.QuadPart / f * 1000 + count.QuadPart % f * 1000 / f;
}

// A pending connection, arrived data, and a closed or reset connection all
// make a socket readable; the call that follows tells them apart. A connect
// that fails is reported in the exception set, not as writable, so a
// connect is watched in the write and exception sets. Room to send is
// watched there too, so an error on the socket ends that wait as well and
// the send that follows reports it.
//
// A send (sendable) watches all three, as a reset shows only as readable
// (docs/windows.md). Readable alone with data to count is no reset and no
// room: the look then waits for room alone for a short time, after which
// the wait looks again at all three. So the send call is made only with
// room, an error, or nothing to read (the end of the stream or a reset).
Ready look_once(Socket s, Wanted what, int slice_ms) {
    for (;;) {
        fd_set reads, writes, errors;
        only(&reads, s);
        only(&writes, s);
        only(&errors, s);
        const bool room = what != Wanted::readable;
        timeval tv = timeval_of<timeval>(slice_ms);
        const int r = sys.select(0, what == Wanted::readable || what == Wanted::sendable ? &reads : nullptr,
                                 room ? &writes : nullptr, room ? &errors : nullptr, &tv);
        if (r > 0 && what == Wanted::sendable && writes.fd_count == 0 && errors.fd_count == 0 && data_unread(s)) {
            what = Wanted::writable;
            if (slice_ms > kResetLookMs) slice_ms = kResetLookMs;
            continue;
        }
        if (r > 0) return Ready::yes;
        if (r == 0) return Ready::timed_out;
        return sys.WSAGetLastError() == WSAEINTR ? Ready::interrupted : Ready::failed;
    }
}

}  // namespace orbnet::platform
