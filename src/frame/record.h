// The skeleton every endpoint operation shares: an opener holds its new
// socket until a record takes it over, a wait that did not end ready
// decides the result, and a release closes the socket and frees the record.
#pragma once

#include "frame/guard.h"
#include "frame/handle.h"

namespace orbnet {

// Failure results of the operations that return a count.
inline constexpr int kFailed = -1;
inline constexpr int kTimedOut = -2;

// Runs an opener, body(PendingSocket&), under the guard. The pending socket
// lives outside the guarded body, so it is closed on every path that does
// not hand it to a record, a fault included.
template <class R, class Body>
R open_guarded(R failure, Body&& body) noexcept {
    PendingSocket pending;
    return guarded(failure, [&] { return body(pending); });
}

// The result of an operation whose wait ended other than ready.
inline OrbNetHandle handle_result(platform::Ready r) {
    return r == platform::Ready::timed_out ? ORBNET_TIMED_OUT : ORBNET_FAILED;
}
inline int count_result(platform::Ready r) { return r == platform::Ready::timed_out ? kTimedOut : kFailed; }

// Hands the pending socket over to record, which gets address too. A null
// record (none could be had) fails, and the socket stays pending.
inline OrbNetHandle hand_over(PendingSocket& pending, OrbNetEndpoint* record, const OrbNetSockAddr& address) {
    if (!record) return ORBNET_FAILED;
    record->socket = pending.release();
    record->address = address;
    return record;
}

// How a release ends a socket: a connection is shut down both ways first.
enum class Ending { close, shut_down_and_close };

// Closes the record's socket, then gives the record to free_record(handle).
template <class Free>
void release_record(OrbNetHandle handle, Ending ending, Free free_record) noexcept {
    guarded_void([&] {
        if (is_absent(handle)) return;
        if (handle->socket != platform::kNoSocket) {
            if (ending == Ending::shut_down_and_close) platform::shutdown_both(handle->socket);
            platform::close_socket(handle->socket);
        }
        free_record(handle);
    });
}

}  // namespace orbnet
