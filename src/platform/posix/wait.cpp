// Readiness waits over poll, which has no limit on descriptor numbers.
#include <poll.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "platform/posix/posix.h"

namespace orbnet::platform {
namespace {

Ready wait_for(Socket s, short events, std::int64_t timeout_ms) {
    if (timeout_ms < 0) return Ready::failed;
    const std::int64_t deadline = monotonic_ms() + timeout_ms;
    std::int64_t left = timeout_ms;
    for (;;) {
        pollfd p{fd(s), events, 0};
        int slice = left > INT_MAX ? INT_MAX : static_cast<int>(left);
        int r = sys.poll(&p, 1, slice);
        if (r > 0) return (p.revents & POLLNVAL) ? Ready::failed : Ready::yes;
        if (r < 0 && errno != EINTR) return Ready::failed;
        left = deadline - monotonic_ms();
        if (left > 0) continue;  // one slice of a very long wait ended, or a signal came
        // The limit has passed. A wait that ran to its end has looked for
        // the whole limit; an interrupted one may not have looked at all
        // (a limit of 0, or a signal just before the end), so it looks
        // once more before it reports the time as passed.
        if (r == 0) return Ready::timed_out;
        left = 0;
    }
}

}  // namespace

std::int64_t monotonic_ms() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// Errors and hang-ups count as ready: the call that follows reports them.
Ready wait_readable(Socket s, std::int64_t timeout_ms) { return wait_for(s, POLLIN, timeout_ms); }
Ready wait_connected(Socket s, std::int64_t timeout_ms) { return wait_for(s, POLLOUT, timeout_ms); }

}  // namespace orbnet::platform
