// The seam over the POSIX table of system calls.
#include <cerrno>
#include <cstddef>

#include "platform/posix/calls.h"
#include "support/seam_hook.h"

namespace orbtest::seam {

using orbnet::platform::SystemCalls;
using orbnet::platform::sys;

bool trickling();

void set_error(Act act) { errno = act == Act::interrupt ? EINTR : EIO; }

namespace {

template <auto Member, class R>
void hook(const char* name, R failure, bool interruptible, bool ignored = false) {
    Hook<Member, SystemCalls>::install(sys, name, failure, interruptible, ignored);
}

// Stream transfers cut to one byte a call while trickling; datagrams are
// never cut (a shorter datagram is another datagram).
ssize_t (*g_recv)(int, void*, size_t, int);
ssize_t (*g_send)(int, const void*, size_t, int);
ssize_t recv_trickle(int fd, void* b, size_t n, int f) { return g_recv(fd, b, trickling() && n > 1 ? 1 : n, f); }
ssize_t send_trickle(int fd, const void* d, size_t n, int f) { return g_send(fd, d, trickling() && n > 1 ? 1 : n, f); }

}  // namespace

void install() {
    static const bool done = [] {
        g_recv = sys.recv;
        g_send = sys.send;
        sys.recv = recv_trickle;
        sys.send = send_trickle;
        // A failed close or a failed shutdown-before-close leave nothing the
        // library could do otherwise; close is not faulted (Linux releases
        // the descriptor whatever close reports).
        hook<&SystemCalls::socket>("socket", -1, false);
        hook<&SystemCalls::shutdown>("shutdown", -1, false, true);
        hook<&SystemCalls::set_nonblocking>("ioctl(FIONBIO)", -1, false);
        hook<&SystemCalls::bind>("bind", -1, false);
        hook<&SystemCalls::listen>("listen", -1, false);
        hook<&SystemCalls::accept4>("accept4", -1, true);
        hook<&SystemCalls::connect>("connect", -1, true);
        hook<&SystemCalls::getsockopt>("getsockopt", -1, false);
        hook<&SystemCalls::setsockopt>("setsockopt", -1, false, true);
        hook<&SystemCalls::getsockname>("getsockname", -1, false);
        hook<&SystemCalls::poll>("poll", -1, true);
        hook<&SystemCalls::recv>("recv", ssize_t{-1}, true);
        hook<&SystemCalls::send>("send", ssize_t{-1}, true);
        hook<&SystemCalls::recvfrom>("recvfrom", ssize_t{-1}, true);
        hook<&SystemCalls::sendto>("sendto", ssize_t{-1}, true);
        hook<&SystemCalls::gethostbyname_r>("gethostbyname_r", EIO, false);
        hook<&SystemCalls::gethostbyaddr_r>("gethostbyaddr_r", EIO, false);
        // Deleting a key and reading its value cannot fail. Without its
        // per-thread text a datagram's sender report has an empty host.
        hook<&SystemCalls::pthread_key_create>("pthread_key_create", EAGAIN, false, true);
        hook<&SystemCalls::pthread_setspecific>("pthread_setspecific", ENOMEM, false, true);
        hook<&SystemCalls::open>("open", -1, true);
        hook<&SystemCalls::read>("read", ssize_t{-1}, true);
        hook<&SystemCalls::write>("write", ssize_t{-1}, true);
        hook<&SystemCalls::fsync>("fsync", -1, false);
        hook<&SystemCalls::fstat>("fstat", -1, false);
        hook<&SystemCalls::rename>("rename", -1, false);
        hook<&SystemCalls::unlink>("unlink", -1, false, true);
        return true;
    }();
    (void)done;
}

}  // namespace orbtest::seam
