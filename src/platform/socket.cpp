// Socket policy that is the same on both platforms, around the half's call.
#include "platform/half.h"

namespace orbnet::platform {

bool listen_on(Socket s, int backlog) {
    // Non-blocking, so that a connection that vanishes between the wait and
    // the accept cannot hold the caller past its time limit.
    return set_nonblocking(s, true) && listen_native(s, backlog);
}

long recv_some(Socket s, void* buffer, std::size_t size, int limit_seconds, Outcome* how) {
    // Nothing asked, nothing to wait for: a receive of 0 bytes on a blocking
    // stream socket would otherwise be held until data arrives or the time
    // limit passes (Linux, Windows).
    if (size == 0) {
        *how = Outcome::ok;
        return 0;
    }
    return recv_native(s, buffer, size, limit_seconds, how);
}

}  // namespace orbnet::platform
