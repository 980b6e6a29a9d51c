// The fault guard over signals. One SIGSEGV/SIGBUS handler, installed the
// first time a guarded body runs, jumps back to the innermost guarded body
// of the faulting thread. A fault on a thread with no guarded body active
// goes on to whatever handler was there before, or the default action.
#include <atomic>
#include <csetjmp>
#include <csignal>

#include <pthread.h>
#include <signal.h>
#include <ucontext.h>

#include "platform/posix/posix.h"

namespace orbnet::platform {
namespace {

// Where a fault in a guarded body resumes: the jump target of one active
// guarded body, linked to the one it runs inside.
struct ResumePoint {
    sigjmp_buf resume;
    ResumePoint* outer;
};

// The innermost guarded body of this thread. initial-exec: the signal
// handler reads it, and this model never allocates on first access.
__attribute__((tls_model("initial-exec"))) thread_local ResumePoint* t_innermost = nullptr;

struct sigaction g_previous[2];  // SIGSEGV, SIGBUS as they were before ours
std::atomic<bool> g_installed{false};

int slot_of(int sig) { return sig == SIGSEGV ? 0 : 1; }

void pass_on(int sig, siginfo_t* info, void* uctx) {
    const struct sigaction& prev = g_previous[slot_of(sig)];
    if (prev.sa_flags & SA_SIGINFO) {
        if (prev.sa_sigaction) prev.sa_sigaction(sig, info, uctx);
        return;
    }
    if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN) {
        prev.sa_handler(sig);
        return;
    }
    // Default action: restore it and let the fault happen again on return
    // (or raise it, for a signal that was sent rather than caused).
    ::signal(sig, SIG_DFL);
    if (info == nullptr || info->si_code <= 0) ::raise(sig);
}

void on_fault(int sig, siginfo_t* info, void* uctx) {
    ResumePoint* point = t_innermost;
    if (point && info && info->si_code > 0) {
        t_innermost = point->outer;
        // Resume with the mask the body faulted under. Whoever delivered
        // the signal may have blocked more than SIGSEGV for the handler's
        // run (a handler chained in front of ours with a full mask, or a
        // sanitizer's wrapper); left so, the next fault on this thread would
        // find SIGSEGV blocked and kill the process.
        if (uctx) ::pthread_sigmask(SIG_SETMASK, &static_cast<ucontext_t*>(uctx)->uc_sigmask, nullptr);
        siglongjmp(point->resume, 1);
    }
    pass_on(sig, info, uctx);
}

void install() {
    struct sigaction sa{};
    sa.sa_sigaction = on_fault;
    sigemptyset(&sa.sa_mask);
    // SA_NODEFER: the kernel adds nothing to the mask for our own run; the
    // handler puts back the body's mask before it jumps (see on_fault).
    sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    ::sigaction(SIGSEGV, &sa, &g_previous[0]);
    ::sigaction(SIGBUS, &sa, &g_previous[1]);
}

}  // namespace

bool run_guarded(GuardedBody body, void* context) noexcept {
    // After the first call one load: pthread_once only until the handler
    // is in. (A local static would need the C++ runtime's guard calls,
    // which the library does not link.)
    if (!g_installed.load(std::memory_order_acquire)) {
        static pthread_once_t once = PTHREAD_ONCE_INIT;
        ::pthread_once(&once, install);
        g_installed.store(true, std::memory_order_release);
    }

    ResumePoint point;
    point.outer = t_innermost;
    // savemask 0: no system call on the way in; a fault restores the mask
    // in the handler, where it costs something only when it happens.
    if (sigsetjmp(point.resume, 0) != 0) return false;  // t_innermost already popped
    t_innermost = &point;
    body(context);
    t_innermost = point.outer;
    return true;
}

}  // namespace orbnet::platform
