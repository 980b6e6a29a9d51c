// One bounded readiness look over poll (why: docs/platform.md, "readiness
// waits"), and the clock the deadlines keep.
#include <poll.h>

#include <cerrno>
#include <ctime>

#include "platform/posix/posix.h"

namespace orbnet::platform {

std::int64_t monotonic_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Errors and hang-ups count as ready: the call that follows reports them.
Ready look_once(Socket s, Wanted what, int slice_ms) {
    pollfd p{fd(s), static_cast<short>(what == Wanted::readable ? POLLIN : POLLOUT), 0};
    const int r = sys.poll(&p, 1, slice_ms);
    if (r > 0) return (p.revents & POLLNVAL) ? Ready::failed : Ready::yes;
    if (r == 0) return Ready::timed_out;
    return errno == EINTR ? Ready::interrupted : Ready::failed;
}

}  // namespace orbnet::platform
