// Socket policy that is the same on both platforms, around the half's call.
#include "platform/half.h"

namespace orbnet::platform {

bool listen_on(Socket s, int backlog) {
    // Non-blocking. Why: docs/platform.md, "accepting".
    return set_nonblocking(s, true) && listen_native(s, backlog);
}

namespace {

// A transfer's limit goes on the socket with its first call (TransferLimit).
void put_limit(Socket s, void (*set_timeout)(Socket, int), TransferLimit& limit) {
    if (limit.on_socket) return;
    set_timeout(s, limit.seconds);
    limit.on_socket = true;
}

}  // namespace

void put_send_limit(Socket s, TransferLimit& limit) { put_limit(s, set_send_timeout, limit); }

long recv_some(Socket s, void* buffer, std::size_t size, TransferLimit& limit, Outcome* how) {
    put_limit(s, set_recv_timeout, limit);
    // Nothing asked, nothing to wait for, on both platforms.
    // Why: docs/platform.md, "zero-byte receive".
    if (size == 0) {
        *how = Outcome::ok;
        return 0;
    }
    return recv_native(s, buffer, size, limit, how);
}

long send_some(Socket s, const void* data, std::size_t size, TransferLimit& limit, Outcome* how) {
    put_send_limit(s, limit);
    return send_native(s, data, size, limit, how);
}

}  // namespace orbnet::platform
