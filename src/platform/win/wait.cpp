// One bounded readiness look over select, one socket at a time, and the
// clock the deadlines keep.
#include "platform/win/calls.h"

namespace orbnet::platform {
namespace {

void only(fd_set* set, Socket s) {
    set->fd_count = 1;
    set->fd_array[0] = native(s);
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
// the send that follows reports it; a send that must see a reset
// (sendable) in all three, as a reset shows only as readable.
Ready look_once(Socket s, Wanted what, int slice_ms) {
    fd_set reads, writes, errors;
    only(&reads, s);
    only(&writes, s);
    only(&errors, s);
    timeval tv = timeval_of<timeval>(slice_ms);
    const int r = what == Wanted::readable   ? sys.select(0, &reads, nullptr, nullptr, &tv)
                  : what == Wanted::sendable ? sys.select(0, &reads, &writes, &errors, &tv)
                                             : sys.select(0, nullptr, &writes, &errors, &tv);
    if (r > 0) return Ready::yes;
    if (r == 0) return Ready::timed_out;
    return sys.WSAGetLastError() == WSAEINTR ? Ready::interrupted : Ready::failed;
}

}  // namespace orbnet::platform
