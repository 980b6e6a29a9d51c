// Datagram endpoints: timed receive with a sender report, and the one-shot
// send that broadcasts when no host is named.
#include <cstdlib>
#include <cstring>

#include "frame/address.h"
#include "frame/guard.h"
#include "frame/handle.h"

namespace orbnet {
namespace {

constexpr int kFailed = -1;
constexpr int kTimedOut = -2;
constexpr std::uint32_t kBroadcast = 0xFFFFFFFFu;  // 255.255.255.255

// Datagram records live on the runtime heap, apart from stream records.
OrbNetEndpoint* new_datagram_record() {
    return static_cast<OrbNetEndpoint*>(std::calloc(1, sizeof(OrbNetEndpoint)));
}

OrbNetHandle start_datagram(const OrbNetAddr& address, PendingSocket& pending) {
    pending.hold(platform::open_datagram());
    const platform::Socket s = pending.get();
    if (s == platform::kNoSocket) return ORBNET_FAILED;

    OrbNetSockAddr local{};
    if (!address_from_record(&local, address) || !platform::bind_to(s, local)) return ORBNET_FAILED;

    OrbNetEndpoint* record = new_datagram_record();
    if (!record) return ORBNET_FAILED;
    record->socket = pending.release();
    record->address = local;  // as bound: port 0 stays 0
    return record;
}

int receive_one(OrbNetHandle handle, char* buffer, int size, OrbNetAddr* from, int timeout_seconds) {
    // A negative size is refused before the wait: taken as an unsigned
    // length it would let the receive write past the caller's buffer.
    if (is_absent(handle) || handle->socket == platform::kNoSocket || !buffer || size < 0) return kFailed;
    const platform::Socket s = handle->socket;
    const std::int64_t limit_ms = seconds_to_ms(timeout_seconds);
    if (limit_ms < 0) return kFailed;  // refused before anything is taken
    // A datagram already queued is taken at once; the wait is only for an
    // empty queue, and the receive after it is the same receive.
    OrbNetSockAddr sender{};
    platform::Outcome how;
    long n = platform::receive_queued(s, buffer, static_cast<std::size_t>(size), &sender, &how);
    if (n < 0 && how == platform::Outcome::would_block) {
        switch (platform::wait_readable(s, limit_ms)) {
            case platform::Ready::yes:
                break;
            case platform::Ready::timed_out:
                return kTimedOut;
            default:
                return kFailed;
        }
        n = platform::receive_from(s, buffer, static_cast<std::size_t>(size), &sender);
    }
    if (n < 0) return kFailed;  // no sender report after a failed receive
    if (from) {
        platform::format_dotted(sender.addr, from->host);
        from->port = from_network16(sender.port);
    }
    return static_cast<int>(n);
}

int send_one(const OrbNetAddr& address, const void* data, int length, PendingSocket& pending) {
    pending.hold(platform::open_datagram());
    const platform::Socket s = pending.get();
    // A negative length could only fail in the send call; it never gets there.
    if (s == platform::kNoSocket || length < 0) return kFailed;

    OrbNetSockAddr to{};
    if (!address_from_record(&to, address)) return kFailed;
    if (to.addr == 0) {
        // No host (or one that comes out as 0.0.0.0): broadcast, which the
        // socket must be allowed to do first.
        if (!platform::set_broadcast(s, true)) return kFailed;
        to.addr = kBroadcast;
    }
    long n = platform::send_to(s, data, static_cast<std::size_t>(length), to);
    return n < 0 ? kFailed : static_cast<int>(n);
}

}  // namespace
}  // namespace orbnet

using namespace orbnet;

extern "C" ORBNET_API OrbNetHandle ORBNET_CALL OrbNetServerDgStart(OrbNetAddr address) {
    PendingSocket pending;
    return guarded(ORBNET_FAILED, [&] { return start_datagram(address, pending); });
}

extern "C" ORBNET_API int ORBNET_CALL OrbNetDgRecv(OrbNetHandle handle, char* buffer, int size, OrbNetAddr* from,
                                               int timeout_seconds) {
    return guarded(kFailed, [&] { return receive_one(handle, buffer, size, from, timeout_seconds); });
}

extern "C" ORBNET_API int ORBNET_CALL OrbNetDgSend(OrbNetAddr address, const void* data, int length) {
    PendingSocket pending;  // the send's own socket, closed whatever happens
    return guarded(kFailed, [&] { return send_one(address, data, length, pending); });
}

extern "C" ORBNET_API void ORBNET_CALL OrbNetServerDgStop(OrbNetHandle handle) {
    guarded_void([&] {
        if (is_absent(handle)) return;
        if (handle->socket != platform::kNoSocket) platform::close_socket(handle->socket);
        std::free(handle);
    });
}
