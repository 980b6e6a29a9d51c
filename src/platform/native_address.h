// The record's socket address and the system's sockaddr_in have one layout
// on both platforms; each half includes this after its socket headers.
#pragma once

#include <cstddef>
#include <cstring>

#include "orbnet.h"

namespace orbnet::platform {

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

}  // namespace orbnet::platform
