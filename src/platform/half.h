// What each platform half provides to the code both halves share
// (wait.cpp, socket.cpp here): the single system call behind a policy
// that is the same on both platforms.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace orbnet::platform {

// writable: room to send on a connected socket, or a connect attempt that
// ended, made or failed. sendable: room to send, or the connection's end
// (readable with nothing unread, for a reset Windows reports only there)
// or an error; POSIX, whose send sees a reset itself, never waits for it.
enum class Wanted { readable, writable, sendable };
// One poll or select on s for at most slice_ms (0: no waiting): yes,
// timed_out when the slice ran out, interrupted, or failed.
Ready look_once(Socket s, Wanted what, int slice_ms);

// The wait of the Windows send before each call (wait.cpp).
Ready wait_sendable(Socket s, const Deadline& until);

// listen, recv and send without the shared policy around them (socket.cpp);
// a transfer's limit is on the socket already.
bool listen_native(Socket s, int backlog);
long recv_native(Socket s, void* buffer, std::size_t size, const TransferLimit& limit, Outcome* how);
long send_native(Socket s, const void* data, std::size_t size, const TransferLimit& limit, Outcome* how);

// Milliseconds as the timeval either half's calls take.
template <class Timeval, class Ms>
Timeval timeval_of(Ms ms) {
    Timeval tv;
    tv.tv_sec = static_cast<decltype(tv.tv_sec)>(ms / 1000);
    tv.tv_usec = static_cast<decltype(tv.tv_usec)>(ms % 1000 * 1000);
    return tv;
}

}  // namespace orbnet::platform
