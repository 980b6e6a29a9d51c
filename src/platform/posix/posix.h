// Helpers shared by the POSIX implementation of the platform layer.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "platform/posix/calls.h"

namespace orbnet::platform {

// False while no layer_start is outstanding; sockets and lookups then fail
// as they would on a platform whose socket layer is not started.
bool layer_started();

static_assert(sizeof(sockaddr_in) == sizeof(OrbNetSockAddr), "sockaddr_in layout");
static_assert(offsetof(sockaddr_in, sin_port) == offsetof(OrbNetSockAddr, port), "sockaddr_in layout");
static_assert(offsetof(sockaddr_in, sin_addr) == offsetof(OrbNetSockAddr, addr), "sockaddr_in layout");

inline sockaddr_in to_native(const OrbNetSockAddr& a) {
    sockaddr_in s;
    std::memcpy(&s, &a, sizeof s);
    return s;
}

inline OrbNetSockAddr from_native(const sockaddr_in& s) {
    OrbNetSockAddr a;
    std::memcpy(&a, &s, sizeof a);
    return a;
}

inline int fd(Socket s) { return static_cast<int>(s); }

}  // namespace orbnet::platform
