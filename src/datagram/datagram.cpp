// Datagram endpoints: timed receive with a sender report, and the one-shot
// send that broadcasts when no host is named.
#include <cstring>

#include "frame/address.h"
#include "frame/record.h"
#include "platform/memory.h"

namespace orbnet {
namespace {

constexpr std::uint32_t kBroadcast = 0xFFFFFFFFu;  // 255.255.255.255

// Datagram records come from the runtime heap (calloc, free), stream
// records from the object allocator (stream/endpoint.h); today both are the
// C heap (memory.cpp). The two stay because the interface keeps the kinds'
// releases apart: a datagram endpoint goes back only through
// OrbNetServerDgStop, a stream endpoint through OrbNetCloseConnection
// (orbnet.h), so each kind is made and released in one place of its own,
// and where one kind's records come from can change without the other's.
// calloc hands the record over zeroed, as new OrbNetEndpoint{} does for
// stream records. Both go through the table of allocators, so that tests
// can refuse a record.
OrbNetEndpoint* new_datagram_record() {
    return static_cast<OrbNetEndpoint*>(platform::memory.calloc(1, sizeof(OrbNetEndpoint)));
}

void free_datagram_record(OrbNetEndpoint* record) { platform::memory.free(record); }

OrbNetHandle start_datagram(const OrbNetAddr& address, PendingSocket& pending) {
    const platform::Socket s = pending.hold(platform::open_datagram());
    if (s == platform::kNoSocket) return ORBNET_FAILED;

    OrbNetSockAddr local{};
    if (!address_from_record(&local, address) || !platform::bind_to(s, local)) return ORBNET_FAILED;

    return hand_over(pending, new_datagram_record(), local);  // as bound: port 0 stays 0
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
        const platform::Ready ready = platform::wait_readable(s, platform::Deadline::after(limit_ms));
        if (ready != platform::Ready::yes) return count_result(ready);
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
    const platform::Socket s = pending.hold(platform::open_datagram());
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
    return open_guarded(ORBNET_FAILED, [&](PendingSocket& pending) { return start_datagram(address, pending); });
}

extern "C" ORBNET_API int ORBNET_CALL OrbNetDgRecv(OrbNetHandle handle, char* buffer, int size, OrbNetAddr* from,
                                               int timeout_seconds) {
    return guarded(kFailed, [&] { return receive_one(handle, buffer, size, from, timeout_seconds); });
}

extern "C" ORBNET_API int ORBNET_CALL OrbNetDgSend(OrbNetAddr address, const void* data, int length) {
    // The send's own socket is an opener's, closed whatever happens.
    return open_guarded(kFailed, [&](PendingSocket& pending) { return send_one(address, data, length, pending); });
}

extern "C" ORBNET_API void ORBNET_CALL OrbNetServerDgStop(OrbNetHandle handle) {
    release_record(handle, Ending::close, free_datagram_record);
}
