// Socket policy that is the same on both platforms, around the half's call.
#include "platform/half.h"

namespace orbnet::platform {

bool listen_on(Socket s, int backlog) {
    // Non-blocking. Why: docs/platform.md, "accepting".
    return set_nonblocking(s, true) && listen_native(s, backlog);
}

void put_send_limit(Socket s, TransferLimit& limit) {
    if (limit.on_socket) return;
    set_send_timeout(s, limit.seconds);
    limit.on_socket = true;
}

long recv_some(Socket s, void* buffer, std::size_t size, TransferLimit& limit, Outcome* how) {
    if (!limit.on_socket) {
        set_recv_timeout(s, limit.seconds);
        limit.on_socket = true;
    }
    // Nothing asked, nothing to wait for, on both platforms.
    // Why: docs/platform.md, "zero-byte receive".
    if (size == 0) {
        *how = Outcome::ok;
        return 0;
    }
    return recv_native(s, buffer, size, limit, how);
}

}  // namespace orbnet::platform
