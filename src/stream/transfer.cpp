// Timed transfer on connected and accepted stream endpoints.
#include "stream/transfer.h"

#include "frame/record.h"
#include "stream/endpoint.h"

namespace orbnet {
namespace {

// The whole-buffer calls report the count as an int: a larger count could
// come back as a negative number and read as a failure, or as -2.
constexpr unsigned kMaxWhole = 0x7FFFFFFFu;

// The socket of a usable endpoint, or kNoSocket.
platform::Socket stream_socket(OrbNetHandle handle) {
    return is_absent(handle) ? platform::kNoSocket : handle->socket;
}

// A platform call's outcome as the library reports it: a positive count
// stays, a passed time limit is -2, a closed peer (0) and any error -1.
int result_of(long n, platform::Outcome how) {
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && how == platform::Outcome::timed_out) return kTimedOut;
    return kFailed;
}

enum class Direction { receive, send };

// With no limit no time limit can pass, yet a socket the host switched to
// non-blocking itself (through the endpoint's socket field) answers a call
// that cannot go on at once as a passed limit would. Then the call waits
// for the socket as long as it takes and is made again: the wait that a
// blocking socket would have made inside the call.
template <class Call>
long waiting_on_nonblocking(platform::Socket s, Direction direction, const platform::TransferLimit& limit,
                            platform::Outcome* how, Call call) {
    for (;;) {
        const long n = call();
        if (n >= 0 || *how != platform::Outcome::timed_out || !limit.none()) return n;
        const platform::Ready ready = direction == Direction::receive
                                          ? platform::wait_readable(s, platform::Deadline::never())
                                          : platform::wait_writable(s, platform::Deadline::never());
        if (ready != platform::Ready::yes) {
            *how = platform::Outcome::failed;
            return -1;
        }
    }
}

// One platform receive or send, waiting as above.
long receive_waiting(platform::Socket s, char* buffer, unsigned size, platform::TransferLimit& limit,
                     platform::Outcome* how) {
    return waiting_on_nonblocking(s, Direction::receive, limit, how,
                                  [&] { return platform::recv_some(s, buffer, size, limit, how); });
}

long send_waiting(platform::Socket s, const char* data, unsigned size, platform::TransferLimit& limit,
                  platform::Outcome* how) {
    return waiting_on_nonblocking(s, Direction::send, limit, how,
                                  [&] { return platform::send_some(s, data, size, limit, how); });
}

// The send-buffer size a whole-buffer send chunks by. A read-back of 0 (a
// host may set its connection's buffer so: Windows' "no buffering") or a
// failed one gives no size to chunk by; the buffer the library tuned the
// socket to stands in.
std::uint32_t chunk_basis(platform::Socket s) {
    const std::uint32_t size = platform::send_buffer_size(s);
    return size > 0 ? size : kStreamBufferBytes;
}

int send_once(OrbNetHandle handle, const char* data, unsigned length, int timeout_seconds) {
    const platform::Socket s = stream_socket(handle);
    if (s == platform::kNoSocket || !data) return kFailed;
    // The size is read only when the length could exceed it: a small send
    // (the common case) saves a system call and is never refused anyway.
    if (length > platform::send_buffer_floor() && length > platform::send_buffer_size(s))
        return kFailed;  // nothing sent
    platform::TransferLimit limit{timeout_seconds};
    platform::Outcome how;
    long n = send_waiting(s, data, length, limit, &how);
    return result_of(n, how);
}

int recv_once(OrbNetHandle handle, char* buffer, int size, platform::TransferLimit& limit) {
    const platform::Socket s = stream_socket(handle);
    if (s == platform::kNoSocket || !buffer || size < 0) return kFailed;
    platform::Outcome how;
    long n = receive_waiting(s, buffer, static_cast<unsigned>(size), limit, &how);
    return result_of(n, how);
}

int send_all(OrbNetHandle handle, const void* data, unsigned length, int timeout_seconds) {
    const platform::Socket s = stream_socket(handle);
    if (s == platform::kNoSocket || !data || length > kMaxWhole) return kFailed;
    platform::TransferLimit limit{timeout_seconds};
    platform::put_send_limit(s, limit);  // also for a length of 0
    const unsigned chunk = length <= platform::send_buffer_floor() ? length : platform::whole_send_chunk(chunk_basis(s));
    const char* p = static_cast<const char*>(data);
    unsigned left = length;
    while (left > 0) {
        platform::Outcome how;
        long n = send_waiting(s, p, left < chunk ? left : chunk, limit, &how);
        if (n <= 0) return result_of(n, how);
        p += n;
        left -= static_cast<unsigned>(n);
    }
    return static_cast<int>(length);
}

int receive_all(OrbNetHandle handle, char* buffer, unsigned size, platform::TransferLimit& limit) {
    const platform::Socket s = stream_socket(handle);
    if (s == platform::kNoSocket || !buffer || size > kMaxWhole) return kFailed;
    unsigned received = 0;
    // At least one call: a size of 0 asks for nothing once and fails.
    do {
        platform::Outcome how;
        long n = receive_waiting(s, buffer + received, size - received, limit, &how);
        if (n <= 0) return result_of(n, how);
        received += static_cast<unsigned>(n);
    } while (received < size);
    return static_cast<int>(received);
}

}  // namespace

int guarded_send_all(OrbNetHandle handle, const void* data, unsigned length, int timeout_seconds) {
    return guarded(kFailed, [&] { return send_all(handle, data, length, timeout_seconds); });
}

int guarded_receive_all(OrbNetHandle handle, char* buffer, unsigned size, platform::TransferLimit& limit) {
    return guarded(kFailed, [&] { return receive_all(handle, buffer, size, limit); });
}

}  // namespace orbnet

using namespace orbnet;

extern "C" ORBNET_API int ORBNET_CALL OrbNetRecv(OrbNetHandle handle, char* buffer, int size, int timeout_seconds) {
    platform::TransferLimit limit{timeout_seconds};
    return guarded(kFailed, [&] { return recv_once(handle, buffer, size, limit); });
}

extern "C" ORBNET_API int ORBNET_CALL OrbNetRecvBuffer(OrbNetHandle handle, char* buffer, unsigned size,
                                                   int timeout_seconds) {
    platform::TransferLimit limit{timeout_seconds};
    return guarded_receive_all(handle, buffer, size, limit);
}

extern "C" ORBNET_API int ORBNET_CALL OrbNetSend(OrbNetHandle handle, const char* data, unsigned length,
                                             int timeout_seconds) {
    return guarded(kFailed, [&] { return send_once(handle, data, length, timeout_seconds); });
}

extern "C" ORBNET_API int ORBNET_CALL OrbNetSendBuffer(OrbNetHandle handle, const void* data, unsigned length,
                                                   int timeout_seconds) {
    return guarded_send_all(handle, data, length, timeout_seconds);
}
