// Listening endpoints: start, accept one connection with a time limit, stop.
#include "frame/address.h"
#include "frame/guard.h"
#include "frame/handle.h"
#include "stream/endpoint.h"

namespace orbnet {
namespace {

inline constexpr int kBacklog = 5;

OrbNetHandle start_listening(const OrbNetAddr& address, PendingSocket& pending) {
    pending.hold(platform::open_stream());
    const platform::Socket s = pending.get();
    if (s == platform::kNoSocket) return ORBNET_FAILED;

    OrbNetSockAddr local{};
    if (!address_from_record(&local, address)) return ORBNET_FAILED;
    if (!platform::bind_to(s, local) || !platform::listen_on(s, kBacklog)) return ORBNET_FAILED;

    return make_stream_record(pending, local, false);  // as built: port 0 stays 0
}

OrbNetHandle accept_one(OrbNetHandle server, int timeout_seconds, PendingSocket& pending) {
    if (is_absent(server) || server->socket == platform::kNoSocket) return ORBNET_FAILED;
    const platform::Socket listener = server->socket;
    if (timeout_seconds < 0) return ORBNET_FAILED;

    std::int64_t left = seconds_to_ms(timeout_seconds);
    const std::int64_t deadline = platform::monotonic_ms() + left;
    OrbNetSockAddr peer{};
    // The listener never blocks, so the accept is tried first: a connection
    // already pending is taken without a wait, and the wait is only for
    // when none is. A limit of 0 is that one try.
    for (;;) {
        platform::Outcome how;
        pending.hold(platform::accept_pending(listener, &peer, &how));
        if (pending.get() != platform::kNoSocket) break;
        if (how != platform::Outcome::would_block) return ORBNET_FAILED;
        if (left <= 0) return ORBNET_TIMED_OUT;
        switch (platform::wait_readable(listener, left)) {
            case platform::Ready::yes:
                break;
            case platform::Ready::timed_out:
                return ORBNET_TIMED_OUT;
            default:
                return ORBNET_FAILED;
        }
        // Whatever woke the wait may be gone by the accept (a connection
        // reset meanwhile): the next round waits out only the rest.
        const std::int64_t rest = deadline - platform::monotonic_ms();
        left = rest > 0 ? rest : 0;
    }

    return make_stream_record(pending, peer, true);
}

}  // namespace
}  // namespace orbnet

using namespace orbnet;

extern "C" ORBNET_API OrbNetHandle ORBNET_CALL OrbNetServerStart(OrbNetAddr address) {
    PendingSocket pending;
    return guarded(ORBNET_FAILED, [&] { return start_listening(address, pending); });
}

extern "C" ORBNET_API OrbNetHandle ORBNET_CALL OrbNetServerWaitForConnection(OrbNetHandle server,
                                                                          int timeout_seconds) {
    PendingSocket pending;
    return guarded(ORBNET_FAILED, [&] { return accept_one(server, timeout_seconds, pending); });
}

extern "C" ORBNET_API void ORBNET_CALL OrbNetServerStop(OrbNetHandle handle) {
    guarded_void([&] {
        if (is_absent(handle)) return;
        if (handle->socket != platform::kNoSocket) platform::close_socket(handle->socket);
        delete_stream_record(handle);
    });
}
