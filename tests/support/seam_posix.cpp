// The seam over the POSIX table of system calls.
#include <cerrno>
#include <cstddef>

#include "platform/posix/calls.h"
#include "support/seam_hook.h"

namespace orbtest::seam {

using orbnet::platform::SystemCalls;
using orbnet::platform::sys;

void set_error(Act act) { errno = act == Act::interrupt ? EINTR : EIO; }
void set_error_code(int code) { errno = code; }

int recv_error_for(Answer answer) {
    switch (answer) {
        case Answer::recv_timed_out:  // what a passed SO_RCVTIMEO gives
        case Answer::recv_would_block:
            return EWOULDBLOCK;
        case Answer::recv_reset:
            return ECONNRESET;
        default:
            return 0;
    }
}

namespace {

// The layer under the fault hooks (seam_hook.h).
SystemCalls g_real;

ssize_t recv_inner(int fd, void* b, size_t n, int f) { return layered_recv(g_real.recv, fd, b, n, f); }
ssize_t send_inner(int fd, const void* d, size_t n, int f) { return layered_send(g_real.send, fd, d, n, f); }
int shutdown_inner(int fd, int how) { return layered_shutdown(g_real.shutdown, fd, how, int{SHUT_RDWR}); }
int close_inner(int fd) { return layered_close(g_real.close, fd); }

// A refused connect as a non-blocking attempt sees it: under way at first,
// then the wait reports an error and a hang-up, and SO_ERROR says why.
int connect_inner(int fd, const sockaddr* a, socklen_t n) {
    if (scripted() != Answer::connect_refused) return g_real.connect(fd, a, n);
    errno = EINPROGRESS;
    return -1;
}

int poll_inner(pollfd* fds, nfds_t count, int timeout_ms) {
    if (scripted() != Answer::connect_refused) return g_real.poll(fds, count, timeout_ms);
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = POLLERR | POLLHUP;
    return static_cast<int>(count);
}

int getsockopt_inner(int fd, int level, int name, void* value, socklen_t* length) {
    if (scripted() != Answer::connect_refused || level != SOL_SOCKET || name != SO_ERROR)
        return g_real.getsockopt(fd, level, name, value, length);
    *static_cast<int*>(value) = ECONNREFUSED;
    *length = sizeof(int);
    return 0;
}

}  // namespace

void install() {
    static const bool done = [] {
        g_real = sys;
        sys.recv = recv_inner;
        sys.send = send_inner;
        sys.shutdown = shutdown_inner;
        sys.close = close_inner;
        sys.connect = connect_inner;
        sys.poll = poll_inner;
        sys.getsockopt = getsockopt_inner;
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
