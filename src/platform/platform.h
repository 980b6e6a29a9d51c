// The platform layer: everything orbnet needs from the operating system,
// behind one set of plain functions. posix/ implements it over BSD sockets,
// win/ over Windows Sockets 1.1; no other part of the library includes a
// platform header or knows which of the two it runs on.
//
// Where the platforms disagree this layer evens them out, so callers see
// one behaviour: time-outs are reported as Outcome::timed_out whatever
// errno or WSA code stands for them, a refused connect shows up as a
// finished wait, and the send-buffer size reads back as it was set.
#pragma once

#include <cstddef>
#include <cstdint>

#include "orbnet.h"

namespace orbnet::platform {

using Socket = std::uint32_t;
inline constexpr Socket kNoSocket = ORBNET_NO_SOCKET;

// How a socket call ended, in the terms the library acts on.
enum class Outcome {
    ok,
    would_block,  // non-blocking call with nothing to do yet
    in_progress,  // a non-blocking connect is under way
    timed_out,    // the socket's time limit for this direction passed
    failed,       // any other error
};

// Result of a readiness wait. yes, timed_out and failed mean what
// Outcome's ok, timed_out and failed mean; it is a type of its own because
// a wait never ends would-block or in progress, and its callers then
// handle exactly the answers a wait can give. interrupted is the answer of
// one bounded look inside a wait (a signal cut it short, and it may not
// have looked at all): the wait looks again, so no wait returns it.
enum class Ready { yes, timed_out, interrupted, failed };

// ---- Socket layer lifetime ------------------------------------------------
// The platform keeps a start count: every successful start needs one stop,
// and a stop without a start fails. Socket creation and name lookups fail
// while the layer is not started.
int layer_start();  // 0 on success
int layer_stop();   // 0 on success, -1 when nothing was started

// ---- Sockets --------------------------------------------------------------
Socket open_stream();    // IPv4 TCP; kNoSocket on failure
Socket open_datagram();  // IPv4 UDP; kNoSocket on failure
void close_socket(Socket s);
void shutdown_both(Socket s);
bool set_nonblocking(Socket s, bool on);

bool bind_to(Socket s, const OrbNetSockAddr& local);
// Listens with the given backlog. The socket is left so that accept_pending
// never blocks, whatever happened between a wait and the accept.
bool listen_on(Socket s, int backlog);
// Takes one pending connection. Returns kNoSocket with *how = would_block
// when none is pending, or failed. The new socket is in blocking mode.
Socket accept_pending(Socket listener, OrbNetSockAddr* peer, Outcome* how);

// Starts connecting: ok (connected at once), in_progress or failed.
Outcome connect_start(Socket s, const OrbNetSockAddr& remote);
// After a connect wait reported the socket ready: did the attempt succeed?
bool connect_succeeded(Socket s);

// Milliseconds on a clock that never jumps (its zero is arbitrary).
std::int64_t monotonic_ms();

// The moment a time limit ends, on the clock above. Every timed wait and
// retry keeps one, so what is left is always counted from the same start.
class Deadline {
public:
    // limit_ms from now, or from start_ms, a reading taken earlier.
    static Deadline after(std::int64_t limit_ms) { return Deadline(monotonic_ms() + limit_ms); }
    static Deadline after(std::int64_t start_ms, std::int64_t limit_ms) { return Deadline(start_ms + limit_ms); }
    // A deadline that never comes: the wait lasts as long as it takes.
    static Deadline never() { return Deadline(INT64_MAX); }
    // What is left of the limit, 0 once it has passed.
    std::int64_t left_ms() const {
        const std::int64_t left = at_ - monotonic_ms();
        return left > 0 ? left : 0;
    }

private:
    explicit Deadline(std::int64_t at) : at_(at) {}
    std::int64_t at_;
};

// Readiness waits on one socket until a deadline (one that has passed:
// look once). Signals never end a wait early or stretch it. wait_writable
// is for room to send on a connected socket, and for a connection attempt
// to end: made, or failed (also ready; connect_succeeded tells which).
Ready wait_readable(Socket s, const Deadline& until);
Ready wait_writable(Socket s, const Deadline& until);
// The same with a limit in milliseconds from now (negative: the wait fails).
Ready wait_readable(Socket s, std::int64_t timeout_ms);
Ready wait_writable(Socket s, std::int64_t timeout_ms);

// Socket options; results are ignored by the library, so none are returned.
void set_recv_buffer(Socket s, int bytes);
void set_send_buffer(Socket s, int bytes);
void set_keepalive(Socket s, bool on);
// TCP_NODELAY: small segments leave at once instead of waiting for the
// acknowledgement of the data before them.
void set_nodelay(Socket s, bool on);
bool set_broadcast(Socket s, bool on);
// Per-direction time limits in whole seconds as the transfers take them
// (TransferLimit below); the transfers set them themselves, tests read and
// set them around a transfer.
void set_recv_timeout(Socket s, int seconds);
void set_send_timeout(Socket s, int seconds);
// The transfers' rule for a limit in seconds: the option takes the 32-bit
// millisecond product, wrapping as it would where the option is a
// millisecond count (so both platforms agree), and 0 is no limit. (The
// waits for a connection or a datagram have a rule of their own:
// seconds_to_ms in frame/handle.h.)
inline std::uint32_t transfer_limit_ms(int seconds) { return static_cast<std::uint32_t>(seconds) * 1000u; }
// The send-buffer size as it was set (some kernels report it doubled).
std::uint32_t send_buffer_size(Socket s);
// No socket's send buffer is smaller than this, so a send of at most this
// many bytes is within it without reading the size (0: no such floor).
std::uint32_t send_buffer_floor();
// The most one send call of a whole-buffer send takes, for a send buffer
// of this size (at least 1 for a buffer of 1 byte or more): docs/platform.md,
// "whole-buffer send chunk".
std::uint32_t whole_send_chunk(std::uint32_t send_buffer);

// One transfer's time limit, given once per export call: whole seconds,
// 0 for none. The first receive or send made under it puts it on the
// socket for its direction and marks it so; the rest of the transfer's
// calls (a whole-buffer transfer's, or the receives of one return-code
// message) find it there and set nothing.
struct TransferLimit {
    int seconds;
    bool on_socket = false;
    std::uint32_t ms() const { return transfer_limit_ms(seconds); }
    bool none() const { return ms() == 0; }
};
// Puts a send limit on the socket before the first send: a whole-buffer
// send sets it before it reads the send-buffer size.
void put_send_limit(Socket s, TransferLimit& limit);

// Stream transfer: a byte count, or -1 with *how = timed_out or failed.
// A peer that went away never raises a signal in the process. The first
// call under a limit puts it on the socket. Windows first waits within the
// limit, for data or for room to send (docs/platform.md, "time limits of
// transfers" and "send wait"); on POSIX the option alone bounds the call.
long recv_some(Socket s, void* buffer, std::size_t size, TransferLimit& limit, Outcome* how);
long send_some(Socket s, const void* data, std::size_t size, TransferLimit& limit, Outcome* how);

// Datagrams. Both receives fail (-1) for a datagram longer than size.
// receive_from waits for a datagram; receive_queued takes one only when it
// is already queued, and otherwise returns -1 with *how = would_block, so
// the caller can wait with its own limit. On Windows receive_queued reports
// would_block without looking, and the caller waits first
// (docs/platform.md, "datagram receive").
long receive_from(Socket s, void* buffer, std::size_t size, OrbNetSockAddr* from);
long receive_queued(Socket s, void* buffer, std::size_t size, OrbNetSockAddr* from, Outcome* how);
long send_to(Socket s, const void* data, std::size_t size, const OrbNetSockAddr& to);

// The local address a socket is bound to (used by tests and tools).
bool local_address(Socket s, OrbNetSockAddr* out);

// ---- Names and addresses --------------------------------------------------
// Addresses are IPv4, network byte order. Text results live in storage of
// the calling thread and stay valid until its next lookup or conversion.
bool lookup_ipv4(const char* name, std::uint32_t* address);
std::uint32_t parse_dotted(const char* text);  // all-ones when it does not convert
const char* official_name(const char* name);            // null when unknown
const char* official_name_of(std::uint32_t address);    // null when unknown
const char* dotted_text(std::uint32_t address);         // null when no text
// The dotted text of address into out, which holds at least 16 bytes.
void format_dotted(std::uint32_t address, char* out);

// ---- Fault guard ----------------------------------------------------------
// Runs body(context). Returns true when it ran to its end; false when an
// access fault (a bad pointer) inside it was caught and the body abandoned.
// The body must own nothing that needs a destructor when it faults. Faults
// outside a guarded body reach whatever handler the host installed.
using GuardedBody = void (*)(void* context);
bool run_guarded(GuardedBody body, void* context) noexcept;

}  // namespace orbnet::platform
