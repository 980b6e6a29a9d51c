// OrbNetConnect: a stream connection opened with a time limit.
#include "frame/address.h"
#include "frame/record.h"
#include "stream/endpoint.h"

namespace orbnet {
namespace {

OrbNetHandle connect_stream(const OrbNetAddr& address, int timeout_seconds, PendingSocket& pending) {
    // Refused before any socket exists: a connection started and then
    // dropped would still reach the peer's accept.
    if (timeout_seconds < 0) return ORBNET_FAILED;
    const platform::Socket s = pending.hold(platform::open_stream());
    if (s == platform::kNoSocket) return ORBNET_FAILED;

    OrbNetSockAddr remote{};
    if (!address_from_record(&remote, address)) return ORBNET_FAILED;

    // Non-blocking for the attempt, so that its wait keeps the time limit.
    if (!platform::set_nonblocking(s, true)) return ORBNET_FAILED;
    switch (platform::connect_start(s, remote)) {
        case platform::Outcome::ok:
            break;
        case platform::Outcome::in_progress: {
            const platform::Ready ready =
                platform::wait_writable(s, platform::Deadline::after(seconds_to_ms(timeout_seconds)));
            if (ready != platform::Ready::yes) return handle_result(ready);
            // Ready also when the attempt was refused or found no route.
            if (!platform::connect_succeeded(s)) return ORBNET_FAILED;
            break;
        }
        default:
            return ORBNET_FAILED;  // a connection that cannot happen is not reported as made
    }
    // Back to blocking: the transfers' time limits are the socket's own.
    if (!platform::set_nonblocking(s, false)) return ORBNET_FAILED;
    return record_connection(pending, remote);
}

}  // namespace
}  // namespace orbnet

using namespace orbnet;

extern "C" ORBNET_API OrbNetHandle ORBNET_CALL OrbNetConnect(OrbNetAddr address, int timeout_seconds) {
    return open_guarded(ORBNET_FAILED,
                        [&](PendingSocket& pending) { return connect_stream(address, timeout_seconds, pending); });
}

extern "C" ORBNET_API void ORBNET_CALL OrbNetCloseConnection(OrbNetHandle handle) {
    release_record(handle, Ending::shut_down_and_close, delete_stream_record);
}
