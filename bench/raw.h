// The raw baseline: the steps the library takes, written directly on BSD
// sockets with the same tuning (32 KiB buffers both ways, keep-alive,
// blocking transfers). Every step that fails ends the program.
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

// Wait for a pending connection, accept it, tune it when `tune`.
int accept_one(int listener, bool tune);

void tune(int fd);

// Shutdown of both directions, then close.
void close_stream(int fd);

// Send loop in calls of at most `chunk` bytes.
void send_all(int fd, const void* data, std::size_t size, std::size_t chunk);
// Receive loop until exactly `size` bytes arrived.
void recv_exact(int fd, void* buffer, std::size_t size);

// A connected client and the accepted server side of it, both tuned when
// `tune` (false: the kernel's default buffer sizes).
struct Pair {
    int client = -1;
    int server = -1;
};
Pair connect_pair(bool tune);
void close_pair(Pair& pair);

// The option calls the library makes around every transfer, for raw
// variants that make them too: they show how much of the library's cost is
// these calls and how much is the library's own code. Before a small send:
// the send time limit; before a receive: the receive time limit. Both
// limits are 10 seconds.
void library_send_options(int fd);
void library_recv_options(int fd);

// A datagram socket bound to 127.0.0.1 with a port of the system's choosing.
int datagram_loopback(int* port);

int port_of(int fd);

}  // namespace raw
