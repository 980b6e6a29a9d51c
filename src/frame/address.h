// Building IPv4 socket addresses from host text and port, shared by every
// operation that opens a socket.
#pragma once

#include <cstdint>
#include <cstring>

#include "orbnet.h"

namespace orbnet {

// 1 when the text holds a character other than digits and dots; 0 for
// digits and dots only, for an empty text and for null.
int is_host_name(const char* host);

// Fills family, port and address of *out; false (address 0) when no
// address was found. Callers run it inside their own fault guard.
bool build_address(OrbNetSockAddr* out, const char* host, int port);

// build_address from an address record, refusing a host field that holds
// no NUL within its 1024 bytes rather than reading past it.
bool address_from_record(OrbNetSockAddr* out, const OrbNetAddr& record);

// A 16-bit value in network byte order, whatever the host's order.
inline std::uint16_t to_network16(std::uint16_t v) {
    unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    std::uint16_t out;
    std::memcpy(&out, b, 2);
    return out;
}

inline std::uint16_t from_network16(std::uint16_t v) {
    unsigned char b[2];
    std::memcpy(b, &v, 2);
    return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

}  // namespace orbnet
