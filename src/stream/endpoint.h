// Records of stream endpoints (connected, accepted and listening): they come
// from the object allocator, and either release operation may free any of them.
#pragma once

#include <new>

#include "orbnet.h"
#include "platform/platform.h"

namespace orbnet {

inline constexpr int kStreamBufferBytes = 32768;

inline OrbNetEndpoint* new_stream_record() { return new (std::nothrow) OrbNetEndpoint{}; }
inline void delete_stream_record(OrbNetEndpoint* record) { delete record; }

// The tuning every connected and accepted socket gets: 32 KiB buffers both
// ways (the send operations chunk by that size) and keep-alive.
inline void tune_stream(platform::Socket s) {
    platform::set_recv_buffer(s, kStreamBufferBytes);
    platform::set_send_buffer(s, kStreamBufferBytes);
    platform::set_keepalive(s, true);
}

}  // namespace orbnet
