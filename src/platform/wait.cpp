// Readiness waits until a deadline, over the one bounded look each platform
// half makes (look_once).
#include <climits>

#include "platform/half.h"

namespace orbnet::platform {
namespace {

Ready wait_until(Socket s, Wanted what, const Deadline& until) {
    std::int64_t left = until.left_ms();
    for (;;) {
        // One slice of a very long wait at a time; the deadline decides.
        const int slice = left > INT_MAX ? INT_MAX : static_cast<int>(left);
        const Ready look = look_once(s, what, slice);
        if (look == Ready::yes || look == Ready::failed) return look;
        left = until.left_ms();
        if (left > 0) continue;
        // The limit has passed. A look that ran to its end has looked for
        // the whole limit; an interrupted one may not have looked at all
        // (a limit of 0, or a signal just before the end), so it looks
        // once more before it reports the time as passed.
        if (look == Ready::timed_out) return look;
    }
}

}  // namespace

Ready wait_readable(Socket s, const Deadline& until) { return wait_until(s, Wanted::readable, until); }
Ready wait_writable(Socket s, const Deadline& until) { return wait_until(s, Wanted::writable, until); }
Ready wait_sendable(Socket s, const Deadline& until) { return wait_until(s, Wanted::sendable, until); }

Ready wait_readable(Socket s, std::int64_t timeout_ms) {
    return timeout_ms < 0 ? Ready::failed : wait_readable(s, Deadline::after(timeout_ms));
}
Ready wait_writable(Socket s, std::int64_t timeout_ms) {
    return timeout_ms < 0 ? Ready::failed : wait_writable(s, Deadline::after(timeout_ms));
}

}  // namespace orbnet::platform
