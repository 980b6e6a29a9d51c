// The raw baseline: the steps the library takes, written directly on the
// platform's sockets (BSD sockets, Windows Sockets) with the same tuning
// (32 KiB buffers both ways, keep-alive, no send delay, blocking
// transfers). Every step that fails ends the program. Each platform's
// calls live in its half (posix/raw_socket.cpp, win/raw_socket.cpp); what
// is written on top of them is shared (raw.cpp).
//
// A socket is an int on both platforms: a Windows socket handle fits in 32
// bits, as the library's endpoint record assumes too.
#pragma once

#include <cstddef>

namespace raw {

inline constexpr int kBufferBytes = 32768;
inline constexpr std::size_t kChunkBytes = 32768;

// A listening socket on 127.0.0.1 with a port of the system's choosing,
// backlog 5, non-blocking so an accept after a wait never blocks.
int listen_loopback(int* port);

// The library's connect steps: non-blocking connect, wait for writability,
// check the outcome, back to blocking mode, then the tuning when `tune`.
int connect_loopback(int port, bool tune);

// Accept a pending connection, waiting only when none is; tune it when
// `tune`.
int accept_one(int listener, bool tune);

// Whether the tuning switches the send delay off (TCP_NODELAY) as the
// library does, or leaves the kernel's default (Nagle's algorithm on).
enum class Nagle { off, on };

void tune(int fd, Nagle nagle = Nagle::off);

// Shutdown of both directions, then close; a close alone.
void close_stream(int fd);
void close_socket(int fd);

// One send or receive call: its count, or -1. A peer that went away is an
// error result, never a signal.
long send_once(int fd, const void* data, std::size_t size);
long recv_once(int fd, void* buffer, std::size_t size);

// The calls the library makes around its transfers, for raw variants that
// make them too: they show how much of the library's cost is these calls
// and how much is the library's own code. Both limits are 10 seconds.
//
// Before a send of `size` bytes (once for a whole-buffer send): the send
// time limit, and the send-buffer size read back where the library reads
// it. Returns the chunk the library's whole-buffer send hands each call.
std::size_t library_send_options(int fd, std::size_t size);
// Before a receive (once for a whole-buffer receive): the receive limit.
void library_recv_options(int fd);
// Before each send or receive call of `size` bytes at `data` or `buffer`:
// what the library does first, where it does something (Windows: the wait
// for room to send or the connection's end, or for data; then the look
// for a guard page in the bytes the call may touch, one query a region).
void library_before_send(int fd, const void* data, std::size_t size);
void library_before_recv(int fd, void* buffer, std::size_t size);

// Send loop in calls of at most `chunk` bytes; receive loop until exactly
// `size` bytes arrived. `as_library`: the library's steps before each call.
void send_all(int fd, const void* data, std::size_t size, std::size_t chunk, bool as_library = false);
void recv_exact(int fd, void* buffer, std::size_t size, bool as_library = false);

// A connected client and the accepted server side of it, both tuned when
// `tune` (false: the kernel's defaults for everything).
struct Pair {
    int client = -1;
    int server = -1;
};
Pair connect_pair(bool tune, Nagle nagle = Nagle::off);
void close_pair(Pair& pair);

// The same limits set once on both ends of a pair, for raw variants that
// make no option calls of their own: a peer that stops answering then ends
// the run instead of hanging it.
void limit_pair(const Pair& pair);

// The return-code message (length field and property block, 44 bytes, the
// code at offset 28) as a raw program writes and reads it. `as_library`
// makes the library's calls: the options and waits with every transfer,
// the length field received apart from the block.
void send_code(int fd, int code, bool as_library);
int recv_code(int fd, bool as_library);

// For the datagram scenarios, which run on Linux only (POSIX half):
// the library's datagram receive on raw calls: a non-blocking receive
// first, a wait and the blocking receive only when nothing is queued; the
// sender reported as dotted text and port. The datagram's length.
long receive_datagram(int fd, void* buffer, std::size_t size, char* from_text, int* from_port);
// A datagram socket bound to 127.0.0.1 with a port of the system's choosing.
int datagram_loopback(int* port);

int port_of(int fd);

}  // namespace raw
