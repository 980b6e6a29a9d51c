// Helpers shared by the Windows implementation of the platform layer.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <windows.h>

#include <cstddef>
#include <cstring>

#include "platform/platform.h"

namespace orbnet::platform {

static_assert(sizeof(sockaddr_in) == sizeof(OrbNetSockAddr), "sockaddr_in layout");
static_assert(offsetof(sockaddr_in, sin_port) == offsetof(OrbNetSockAddr, port), "sockaddr_in layout");
static_assert(offsetof(sockaddr_in, sin_addr) == offsetof(OrbNetSockAddr, addr), "sockaddr_in layout");
static_assert(sizeof(SOCKET) == sizeof(Socket), "a socket fits the endpoint record");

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

inline SOCKET native(Socket s) { return static_cast<SOCKET>(s); }

// The calling thread's buffer for the text the name calls hand out (size
// bytes); null when none can be made. Released by release_thread_text when
// the thread ends, the slot itself by release_text_slot.
char* thread_text(std::size_t* size);
void release_thread_text();
void release_text_slot();

}  // namespace orbnet::platform
