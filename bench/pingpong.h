// The ping-pong's steps and batches, shared with the scenarios that run
// ping-pong under load (many threads, many open endpoints).
#pragma once

#include "lib.h"
#include "raw.h"

namespace bench {

// A ping-pong message: 4 bytes in one send, taken with one receive.
inline constexpr int kPingBytes = 4;

void library_ping_send(OrbNetHandle handle, const char* message);
void library_ping_recv(OrbNetHandle handle, char* buffer);
// `same_calls`: with the option calls the library makes per transfer.
void raw_ping_send(int fd, const char* message, bool same_calls);
void raw_ping_recv(int fd, char* buffer, bool same_calls);

// `trips` round trips on one pair, the echo on the peer thread:
// microseconds per round trip.
double pingpong_library_batch(const lib::Pair& pair, long trips);
double pingpong_raw_batch(const raw::Pair& pair, long trips, bool same_calls);

}  // namespace bench
