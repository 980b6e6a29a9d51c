// Records of stream endpoints (connected, accepted and listening): they come
// from the object allocator, and either release operation may free any of them.
#pragma once

#include <new>

#include "frame/guard.h"
#include "orbnet.h"
#include "platform/platform.h"

namespace orbnet {

inline constexpr int kStreamBufferBytes = 32768;

inline OrbNetEndpoint* new_stream_record() { return new (std::nothrow) OrbNetEndpoint{}; }
inline void delete_stream_record(OrbNetEndpoint* record) { delete record; }

// The tuning every connected and accepted socket gets: 32 KiB buffers both
// ways (the send operations chunk by that size) and keep-alive. Then no
// send delay: a host that sends a request in pieces (a header, then a body)
// and waits for the answer would otherwise have each later piece held back
// until the peer acknowledges the first, and a peer waiting for the whole
// request delays that acknowledgement (40 ms on Linux, 200 ms on Windows).
// The option changes only how bytes are packed into segments.
inline void tune_stream(platform::Socket s) {
    platform::set_recv_buffer(s, kStreamBufferBytes);
    platform::set_send_buffer(s, kStreamBufferBytes);
    platform::set_keepalive(s, true);
    platform::set_nodelay(s, true);
}

// Hands a pending socket over to a new record holding address, tuned for
// transfer when it is a connection. Null when no record can be had; the
// socket then stays pending and its owner closes it.
inline OrbNetHandle make_stream_record(PendingSocket& pending, const OrbNetSockAddr& address, bool connection) {
    OrbNetEndpoint* record = new_stream_record();
    if (!record) return ORBNET_FAILED;
    record->socket = pending.release();
    if (connection) tune_stream(record->socket);
    record->address = address;
    return record;
}

}  // namespace orbnet
