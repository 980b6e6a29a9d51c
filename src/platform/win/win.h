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

#include "platform/half.h"
#include "platform/native_address.h"
#include "platform/platform.h"

namespace orbnet::platform {

// The endpoint record keeps 32 bits of a socket on 64-bit Windows too
// (see orbnet.h); socket_of is the one place a SOCKET is narrowed.
static_assert(sizeof(SOCKET) >= sizeof(Socket), "the record's field holds no more than a SOCKET");
static_assert(sizeof(Socket) == 4, "the record's socket field is 32 bits on every target");

inline SOCKET native(Socket s) { return static_cast<SOCKET>(s); }

// The calling thread's text buffer (thread_text.h) is released by
// release_thread_text when the thread ends; every thread's, and the slot,
// by release_every_text when the DLL is unloaded (a freed slot's values
// are gone: the next TlsAlloc starts every thread's at zero).
void release_thread_text();
void release_every_text();

// The record's form of a socket, or kNoSocket for a value the record
// cannot hold unchanged (INVALID_SOCKET among them): the caller closes it.
inline Socket socket_of(SOCKET s) { return s < static_cast<SOCKET>(kNoSocket) ? static_cast<Socket>(s) : kNoSocket; }

}  // namespace orbnet::platform
