// The seam over the POSIX table of system calls.
#include <cerrno>
#include <cstddef>

#include "platform/posix/calls.h"
#include "support/seam_hook.h"

namespace orbtest::seam {

using orbnet::platform::SystemCalls;
using orbnet::platform::sys;

void set_error(Act act) { errno = act == Act::interrupt ? EINTR : EIO; }

void install() {
    static const bool done = [] {
        Trickle<&SystemCalls::recv, SystemCalls>::install(sys);
        Trickle<&SystemCalls::send, SystemCalls>::install(sys);
        // A failed close or a failed shutdown-before-close leave nothing the
        // library could do otherwise; close is not faulted (Linux releases
        // the descriptor whatever close reports).
        hook<&SystemCalls::socket>(sys, "socket", -1, false);
        hook<&SystemCalls::shutdown>(sys, "shutdown", -1, false, true);
        hook<&SystemCalls::set_nonblocking>(sys, "ioctl(FIONBIO)", -1, false);
        hook<&SystemCalls::bind>(sys, "bind", -1, false);
        hook<&SystemCalls::listen>(sys, "listen", -1, false);
        hook<&SystemCalls::accept4>(sys, "accept4", -1, true);
        hook<&SystemCalls::connect>(sys, "connect", -1, true);
        hook<&SystemCalls::getsockopt>(sys, "getsockopt", -1, false);
        hook<&SystemCalls::setsockopt>(sys, "setsockopt", -1, false, true);
        hook<&SystemCalls::getsockname>(sys, "getsockname", -1, false);
        hook<&SystemCalls::poll>(sys, "poll", -1, true);
        hook<&SystemCalls::recv>(sys, "recv", ssize_t{-1}, true);
        hook<&SystemCalls::send>(sys, "send", ssize_t{-1}, true);
        hook<&SystemCalls::recvfrom>(sys, "recvfrom", ssize_t{-1}, true);
        hook<&SystemCalls::sendto>(sys, "sendto", ssize_t{-1}, true);
        hook<&SystemCalls::gethostbyname_r>(sys, "gethostbyname_r", EIO, false);
        hook<&SystemCalls::gethostbyaddr_r>(sys, "gethostbyaddr_r", EIO, false);
        hook<&SystemCalls::open>(sys, "open", -1, true);
        hook<&SystemCalls::read>(sys, "read", ssize_t{-1}, true);
        hook<&SystemCalls::write>(sys, "write", ssize_t{-1}, true);
        hook<&SystemCalls::fsync>(sys, "fsync", -1, false);
        hook<&SystemCalls::fstat>(sys, "fstat", -1, false);
        hook<&SystemCalls::rename>(sys, "rename", -1, false);
        hook<&SystemCalls::unlink>(sys, "unlink", -1, false, true);
        hook<&SystemCalls::stat>(sys, "stat", -1, false);
        hook<&SystemCalls::readlink>(sys, "readlink", ssize_t{-1}, false);
        hook<&SystemCalls::fchmod>(sys, "fchmod", -1, false);
        hook<&SystemCalls::fchown>(sys, "fchown", -1, false);
        // Deleting a key and reading its value cannot fail. Without its
        // per-thread text a datagram's sender report has an empty host.
        hook<&SystemCalls::pthread_key_create>(sys, "pthread_key_create", EAGAIN, false, true);
        hook<&SystemCalls::pthread_setspecific>(sys, "pthread_setspecific", ENOMEM, false, true);
        return true;
    }();
    (void)done;
}

}  // namespace orbtest::seam
