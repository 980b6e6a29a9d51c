// Records of stream endpoints (connected, accepted and listening): they come
// from the object allocator, and either release operation may free any of them.
#pragma once

#include <new>

#include "frame/record.h"
#include "orbnet.h"
#include "platform/memory.h"
#include "platform/platform.h"

namespace orbnet {

inline constexpr int kStreamBufferBytes = 32768;

// Through the table of allocators, so that tests can refuse a record.
inline OrbNetEndpoint* new_stream_record() {
    void* block = platform::memory.new_object(sizeof(OrbNetEndpoint));
    return block ? new (block) OrbNetEndpoint{} : nullptr;
}
inline void delete_stream_record(OrbNetEndpoint* record) { platform::memory.delete_object(record); }

// The tuning every connected and accepted socket gets: 32 KiB buffers both
// ways (the send operations chunk by that size), keep-alive, and no send
// delay (docs/platform.md, "send delay").
inline void tune_stream(platform::Socket s) {
    platform::set_recv_buffer(s, kStreamBufferBytes);
    platform::set_send_buffer(s, kStreamBufferBytes);
    platform::set_keepalive(s, true);
    platform::set_nodelay(s, true);
}

// Records for a pending socket: a listener's as it is, a connection's tuned
// for transfer. Null when no record can be had; the socket then stays
// pending and its owner closes it.
inline OrbNetHandle record_listener(PendingSocket& pending, const OrbNetSockAddr& local) {
    return hand_over(pending, new_stream_record(), local);
}

// The socket is tuned while it is still pending: a fault in the tuning
// then closes it, where after the hand-over it would leave the record and
// its socket to nobody.
inline OrbNetHandle record_connection(PendingSocket& pending, const OrbNetSockAddr& address) {
    tune_stream(pending.get());
    return hand_over(pending, new_stream_record(), address);
}

}  // namespace orbnet
