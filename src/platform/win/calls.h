// Every Windows call of the Windows platform layer's linked part (sockets,
// names, per-thread texts) goes through this one table; file storage has a
// table of its own (file_calls.h). It holds the real calls; tests put their own in place to make any
// call fail, be interrupted or move fewer bytes, so the layer's handling of
// every answer the system may give can be seen. The library never changes it.
//
// The entries have the default calling convention of the compiler, so that
// a test's replacement is a plain function; the real calls, declared
// WINAPI, are reached through thunks. A new call is one line of
// ORBNET_WIN_CALLS: its entry's name and the real function (call_table.h
// makes the rest from it).
//
// Called directly, each for its reason:
// - QueryPerformanceCounter and QueryPerformanceFrequency (wait.cpp, the
//   deadlines' clock): they cannot fail on Windows XP and later;
// - RtlUnwind, RtlUnwindEx (guard.cpp, guard_x64.cpp): the fault guard's
//   unwinding, which a test cannot fail without losing the guard it is
//   testing;
// - the Interlocked functions (thread_text.cpp): atomic operations the
//   compiler makes inline, no call to the system;
// - inet_addr (names.cpp): pure text conversion, no system state.
#pragma once

#include "platform/call_table.h"
#include "platform/win/win.h"

namespace orbnet::platform {

#if defined(__i386__)
// 32-bit Windows calls are __stdcall; the entry is of the default convention.
template <class R, class... A>
auto plain_call(R(__stdcall*)(A...)) -> R (*)(A...);
#endif

}  // namespace orbnet::platform

#define ORBNET_WIN_CALLS(X)                             \
    /* The socket layer */                              \
    X(WSAStartup, ::WSAStartup)                         \
    X(WSACleanup, ::WSACleanup)                         \
    X(WSAGetLastError, ::WSAGetLastError)               \
    /* Sockets */                                       \
    X(socket, ::socket)                                 \
    X(WSASocketW, ::WSASocketW)                         \
    X(closesocket, ::closesocket)                       \
    X(shutdown, ::shutdown)                             \
    X(ioctlsocket, ::ioctlsocket)                       \
    X(bind, ::bind)                                     \
    X(listen, ::listen)                                 \
    X(accept, ::accept)                                 \
    X(connect, ::connect)                               \
    X(getsockopt, ::getsockopt)                         \
    X(setsockopt, ::setsockopt)                         \
    X(getsockname, ::getsockname)                       \
    X(select, ::select)                                 \
    X(recv, ::recv)                                     \
    X(send, ::send)                                     \
    X(recvfrom, ::recvfrom)                             \
    X(sendto, ::sendto)                                 \
    X(SetHandleInformation, ::SetHandleInformation)     \
    /* Names */                                         \
    X(gethostbyname, ::gethostbyname)                   \
    X(gethostbyaddr, ::gethostbyaddr)                   \
    /* Guard pages: the guard's and the transfers' */   \
    X(VirtualQuery, ::VirtualQuery)                     \
    X(VirtualProtect, ::VirtualProtect)                 \
    /* The per-thread text of the name calls */         \
    X(TlsAlloc, ::TlsAlloc)                             \
    X(TlsFree, ::TlsFree)                               \
    X(TlsGetValue, ::TlsGetValue)                       \
    X(TlsSetValue, ::TlsSetValue)

namespace orbnet::platform {

struct SystemCalls {
    ORBNET_WIN_CALLS(ORBNET_CALL_ENTRY)
};

extern SystemCalls sys;

}  // namespace orbnet::platform
