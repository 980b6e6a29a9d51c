// Readiness waits over select, one socket at a time.
#include <climits>

#include "platform/win/calls.h"

namespace orbnet::platform {
namespace {

void only(fd_set* set, Socket s) {
    set->fd_count = 1;
    set->fd_array[0] = native(s);
}

// Waits for s in the read set, or in the write and exception sets: a
// connect that fails is reported in the exception set, not as writable.
Ready wait_for(Socket s, bool connecting, std::int64_t timeout_ms) {
    if (timeout_ms < 0) return Ready::failed;
    const std::int64_t deadline = monotonic_ms() + timeout_ms;
    std::int64_t left = timeout_ms;
    for (;;) {
        fd_set reads, writes, errors;
        only(&reads, s);
        only(&writes, s);
        only(&errors, s);
        // One slice of a very long wait at a time; the deadline decides.
        const std::int64_t slice = left > INT_MAX ? INT_MAX : left;
        timeval tv;
        tv.tv_sec = static_cast<long>(slice / 1000);
        tv.tv_usec = static_cast<long>((slice % 1000) * 1000);
        int r = connecting ? sys.select(0, nullptr, &writes, &errors, &tv) : sys.select(0, &reads, nullptr, nullptr, &tv);
        if (r > 0) return Ready::yes;
        if (r == SOCKET_ERROR && sys.WSAGetLastError() != WSAEINTR) return Ready::failed;
        left = deadline - monotonic_ms();
        if (left > 0) continue;
        // An interrupted wait may not have looked at all (a limit of 0):
        // it looks once more before it reports the time as passed.
        if (r == 0) return Ready::timed_out;
        left = 0;
    }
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
// make a socket readable; the call that follows tells them apart.
Ready wait_readable(Socket s, std::int64_t timeout_ms) { return wait_for(s, false, timeout_ms); }
Ready wait_connected(Socket s, std::int64_t timeout_ms) { return wait_for(s, true, timeout_ms); }

}  // namespace orbnet::platform
