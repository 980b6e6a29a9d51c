// The seam over the POSIX table of system calls.
#include <signal.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/posix/calls.h"
#include "support/seam_hook.h"

namespace orbtest::seam {

using orbnet::platform::SystemCalls;
using orbnet::platform::sys;

// Stacks two layers on the POSIX call table. A call enters its hook first, which may answer with a
// fault and set errno here: EINTR for an interruption, EIO otherwise. If it passes, the entries
// with an inner function record it, shorten it or give the thread's scripted answer before the
// saved real call in g_real. The scripted refusal spans connect, poll and getsockopt, whose
// answers have to agree with one another.
void set_error(Act act) { errno = act == Act::interrupt ? EINTR : EIO; }
void set_error_code(int code) { errno = code; }

void end_process_now() {
    ::raise(SIGKILL);
    std::_Exit(static_cast<int>(kStoppedCode));  // not reached: SIGKILL is not caught
}

// A nonzero code makes layered_recv fail before it logs or receives anything. The two time-limit
// answers share a case because Linux gives EAGAIN and EWOULDBLOCK the same value. The remaining
// answers give 0 and let the receive go ahead.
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

std::uint64_t current_thread() { return static_cast<std::uint64_t>(::syscall(SYS_gettid)); }

bool thread_alive(std::uint64_t thread) {
    return ::syscall(SYS_tgkill, ::getpid(), static_cast<pid_t>(thread), 0) == 0;
}

namespace {

// The layer under the fault hooks (seam_hook.h).
SystemCalls g_real;

// Every descriptor the table makes is counted where it is made and where
// it is closed. (The leak check's count of the process's descriptors sees
// one that a new call makes uncounted, too.)
int made(int fd) {
    if (fd >= 0) handle_made();
    return fd;
}
int socket_inner(int family, int type, int protocol) { return made(g_real.socket(family, type, protocol)); }
int accept4_inner(int fd, sockaddr* a, socklen_t* n, int flags) { return made(g_real.accept4(fd, a, n, flags)); }

// What the library keeps as a thread's text is what it sets as the thread's value.
int pthread_setspecific_inner(pthread_key_t key, const void* value) {
    const int r = g_real.pthread_setspecific(key, value);
    if (r == 0) note_thread_text(value);
    return r;
}

int close_inner(int fd) { return layered_close(g_real.close, fd); }

// A refused connect as a non-blocking attempt sees it: under way at first,
// then the wait reports an error and a hang-up, and SO_ERROR says why.
int connect_inner(int fd, const sockaddr* a, socklen_t n) {
    // Without the script the real connect runs; with it, nothing is sent and the descriptor stays
    // unconnected.
    if (scripted() != Answer::connect_refused) return g_real.connect(fd, a, n);
    errno = EINPROGRESS;
    return -1;
}

// The scripted answer comes at once, whatever the timeout and requested events. It returns count
// because poll reports how many entries have a nonzero revents.
int poll_inner(pollfd* fds, nfds_t count, int timeout_ms) {
    if (scripted() != Answer::connect_refused) return g_real.poll(fds, count, timeout_ms);
    for (nfds_t i = 0; i < count; ++i) fds[i].revents = POLLERR | POLLHUP;
    return static_cast<int>(count);
}

// The send-buffer size read back as 0 (Linux itself never gives it: it
// keeps a floor), or the read failing.
int getsockopt_inner(int fd, int level, int name, void* value, socklen_t* length) {
    const Answer answer = scripted();
    if (level == SOL_SOCKET && name == SO_SNDBUF && answer == Answer::send_buffer_fails) {
        errno = EIO;
        return -1;
    }
    if (level == SOL_SOCKET && name == SO_SNDBUF && answer == Answer::send_buffer_zero) {
        *static_cast<int*>(value) = 0;
        *length = sizeof(int);
        return 0;
    }
    if (answer != Answer::connect_refused || level != SOL_SOCKET || name != SO_ERROR)
        return g_real.getsockopt(fd, level, name, value, length);
    *static_cast<int*>(value) = ECONNREFUSED;
    *length = sizeof(int);
    return 0;
}

// A failed read of the send-buffer size is answered by design: a
// whole-buffer send chunks by the tuned size, a single send is refused
// (its failure result). Other reads (SO_ERROR after a connect) fail their
// export.
decltype(SystemCalls::getsockopt) g_hooked_getsockopt = nullptr;
int getsockopt_outer(int fd, int level, int name, void* value, socklen_t* length) {
    ignorable_call(level == SOL_SOCKET && name == SO_SNDBUF);
    const int r = g_hooked_getsockopt(fd, level, name, value, length);
    ignorable_call(false);
    return r;
}

}  // namespace

void install_system_calls() {
    g_real = sys;
    TransferLayer<g_real, SHUT_RDWR>::install(sys);
    sys.close = close_inner;
    sys.socket = socket_inner;
    sys.accept4 = accept4_inner;
    sys.pthread_setspecific = pthread_setspecific_inner;
    sys.connect = connect_inner;
    sys.poll = poll_inner;
    sys.getsockopt = getsockopt_inner;
    constexpr bool interruptible = true;
    constexpr bool ignored = true;  // a failure the library may ignore by design
    TableFaults faults("sys",
                       {
                           {"socket", -1},
                           // A failed shutdown before a close leaves nothing to do otherwise.
                           {"shutdown", -1, false, ignored},
                           {"set_nonblocking", -1},
                           {"bind", -1},
                           {"listen", -1},
                           {"accept4", -1, interruptible},
                           {"connect", -1, interruptible},
                           {"getsockopt", -1},
                           {"setsockopt", -1, false, ignored},
                           {"getsockname", -1},
                           {"poll", -1, interruptible},
                           {"recv", -1, interruptible},
                           {"send", -1, interruptible},
                           {"recvfrom", -1, interruptible},
                           {"sendto", -1, interruptible},
                           {"gethostbyname_r", EIO},
                           {"gethostbyaddr_r", EIO},
                           // Without its per-thread text a name call has no text to hand out
                           // (OrbNetIP2Name null, OrbNetGetConnectedHostName 0); a datagram's
                           // sender report is written into the caller's record and needs none.
                           {"pthread_key_create", EAGAIN, false, ignored},
                           {"pthread_setspecific", ENOMEM, false, ignored},
                       },
                       {
                           {"close", "Linux releases the descriptor whatever close reports: nothing to do otherwise"},
                           {"pthread_key_delete", "cannot fail for a key the library made"},
                           {"pthread_getspecific", "cannot fail: it has no error to report"},
                       });
#define ORBTEST_HOOK(entry, real) faults.hook<&SystemCalls::entry>(sys, #entry);
    ORBNET_POSIX_CALLS(ORBTEST_HOOK)
#undef ORBTEST_HOOK
    faults.check_all_used();
    g_hooked_getsockopt = sys.getsockopt;
    sys.getsockopt = getsockopt_outer;
}

}  // namespace orbtest::seam
