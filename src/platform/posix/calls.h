// Every system call of the POSIX platform layer's linked part (sockets,
// names, per-thread texts) goes through this one table; file storage has a
// table of its own (file_calls.h). It holds the real calls; tests put their own in place to make any
// call fail, be interrupted or move fewer bytes, so the layer's handling of
// every answer the system may give can be seen. The library never changes it.
//
// A new call is one line of ORBNET_POSIX_CALLS: its entry's name and the
// real function (call_table.h makes the rest from it).
//
// Called directly, each for its reason:
// - clock_gettime (wait.cpp, the deadlines' monotonic clock): cannot fail
//   for CLOCK_MONOTONIC, and every wait reads it, the sweep's counts too;
// - sigaction, signal, raise, pthread_sigmask (guard.cpp): the fault
//   guard's own handling of a fault, which a test cannot fail without
//   losing the guard it is testing;
// - pthread_once, pthread_mutex_lock and _unlock (guard.cpp,
//   thread_text.cpp): on statically made objects they cannot fail;
// - inet_addr (names.cpp): pure text conversion, no system state.
#pragma once

#include <netdb.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include "platform/call_table.h"

namespace orbnet::platform {

// Adapters of fixed type for calls that are not plain functions of the C
// library (variadic ones, or ones a header may define as macros).
int ioctl_nonblocking(int fd, int* on);  // ioctl FIONBIO

}  // namespace orbnet::platform

#define ORBNET_POSIX_CALLS(X)                                         \
    /* Sockets */                                                     \
    X(socket, ::socket)                                               \
    X(close, ::close)                                                 \
    X(shutdown, ::shutdown)                                           \
    X(set_nonblocking, ::orbnet::platform::ioctl_nonblocking)         \
    X(bind, ::bind)                                                   \
    X(listen, ::listen)                                               \
    X(accept4, ::accept4)                                             \
    X(connect, ::connect)                                             \
    X(getsockopt, ::getsockopt)                                       \
    X(setsockopt, ::setsockopt)                                       \
    X(getsockname, ::getsockname)                                     \
    X(poll, ::poll)                                                   \
    X(recv, ::recv)                                                   \
    X(send, ::send)                                                   \
    X(recvfrom, ::recvfrom)                                           \
    X(sendto, ::sendto)                                               \
    /* Names */                                                       \
    X(gethostbyname_r, ::gethostbyname_r)                             \
    X(gethostbyaddr_r, ::gethostbyaddr_r)                             \
    /* The per-thread text of the name calls */                       \
    X(pthread_key_create, ::pthread_key_create)                       \
    X(pthread_key_delete, ::pthread_key_delete)                       \
    X(pthread_getspecific, ::pthread_getspecific)                     \
    X(pthread_setspecific, ::pthread_setspecific)

namespace orbnet::platform {

struct SystemCalls {
    ORBNET_POSIX_CALLS(ORBNET_CALL_ENTRY)
};

extern SystemCalls sys;

}  // namespace orbnet::platform
