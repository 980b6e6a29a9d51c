// Listening endpoints: start, accept one connection with a time limit, stop.
#include "frame/address.h"
#include "frame/record.h"
#include "stream/endpoint.h"

namespace orbnet {
namespace {

inline constexpr int kBacklog = 5;

OrbNetHandle start_listening(const OrbNetAddr& address, PendingSocket& pending) {
    const platform::Socket s = pending.hold(platform::open_stream());
    if (s == platform::kNoSocket) return ORBNET_FAILED;

    OrbNetSockAddr local{};
    if (!address_from_record(&local, address)) return ORBNET_FAILED;
    if (!platform::bind_to(s, local) || !platform::listen_on(s, kBacklog)) return ORBNET_FAILED;

    return record_listener(pending, local);  // as built: port 0 stays 0
}

OrbNetHandle accept_one(OrbNetHandle server, int timeout_seconds, PendingSocket& pending) {
    if (is_absent(server) || server->socket == platform::kNoSocket) return ORBNET_FAILED;
    const platform::Socket listener = server->socket;
    if (timeout_seconds < 0) return ORBNET_FAILED;

    const platform::Deadline until = platform::Deadline::after(seconds_to_ms(timeout_seconds));
    OrbNetSockAddr peer{};
    // The accept is tried first (docs/platform.md, "accepting"): a
    // connection already pending is taken without a wait. A limit of 0 is
    // that one try. Whatever woke a wait may be gone by the accept (a
    // connection reset meanwhile): the next round waits out only the rest.
    for (;;) {
        platform::Outcome how;
        if (pending.hold(platform::accept_pending(listener, &peer, &how)) != platform::kNoSocket) break;
        if (how != platform::Outcome::would_block) return ORBNET_FAILED;
        if (until.left_ms() == 0) return ORBNET_TIMED_OUT;
        const platform::Ready ready = platform::wait_readable(listener, until);
        if (ready != platform::Ready::yes) return handle_result(ready);
    }

    return record_connection(pending, peer);
}

}  // namespace
}  // namespace orbnet

using namespace orbnet;

extern "C" ORBNET_API OrbNetHandle ORBNET_CALL OrbNetServerStart(OrbNetAddr address) {
    return open_guarded(ORBNET_FAILED, [&](PendingSocket& pending) { return start_listening(address, pending); });
}

extern "C" ORBNET_API OrbNetHandle ORBNET_CALL OrbNetServerWaitForConnection(OrbNetHandle server,
                                                                          int timeout_seconds) {
    return open_guarded(ORBNET_FAILED,
                        [&](PendingSocket& pending) { return accept_one(server, timeout_seconds, pending); });
}

extern "C" ORBNET_API void ORBNET_CALL OrbNetServerStop(OrbNetHandle handle) {
    release_record(handle, Ending::close, delete_stream_record);
}
