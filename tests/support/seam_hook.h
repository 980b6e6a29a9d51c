// The replacement for one entry of a platform's system-call table: it
// counts the call for the thread that armed the seam and answers it with
// the fault when its number comes up. Shared by seam_posix.cpp and
// seam_win.cpp, which name the entries and their failure values.
#pragma once

#include "support/seam.h"

namespace orbtest::seam {

enum class Act { pass, fail, interrupt };

// What to do with the call now being made: decided from this thread's
// armed state. The name is kept for faulted_call().
Act next_call(const char* name, bool interruptible, bool ignored);
// Sets the platform's error indication for a failed or interrupted call.
void set_error(Act act);
// Whether stream transfers are cut to one byte a call now.
bool trickling();

// Logs a call that is being made, when this thread records.
void note(const char* name, orbnet::platform::Socket socket, long size);
// This thread's scripted answer.
Answer scripted();

// The error a scripted receive answer gives on this platform (0: none);
// set_error_code makes it the call's error.
int recv_error_for(Answer answer);
void set_error_code(int code);

// The layer under the fault hooks, the same on both platforms: it scripts
// receive errors, records and trickles. Stream transfers are cut to one
// byte a call while trickling; datagrams are never cut (a shorter datagram
// is another datagram). Both platforms fail these calls with -1.
template <class R, class S, class B, class N, class F>
R layered_recv(R (*real)(S, B, N, F), S s, B buffer, N n, F flags) {
    if (const int code = recv_error_for(scripted())) {
        set_error_code(code);
        return R(-1);
    }
    note("recv", static_cast<orbnet::platform::Socket>(s), static_cast<long>(n));
    return real(s, buffer, trickling() && n > 1 ? N(1) : n, flags);
}

template <class R, class S, class B, class N, class F>
R layered_send(R (*real)(S, B, N, F), S s, B data, N n, F flags) {
    note("send", static_cast<orbnet::platform::Socket>(s), static_cast<long>(n));
    return real(s, data, trickling() && n > 1 ? N(1) : n, flags);
}

template <class S>
int layered_shutdown(int (*real)(S, int), S s, int how, int both) {
    note(how == both ? "shutdown both" : "shutdown", static_cast<orbnet::platform::Socket>(s), 0);
    return real(s, how);
}

template <class S>
int layered_close(int (*real)(S), S s) {
    note("close", static_cast<orbnet::platform::Socket>(s), 0);
    return real(s);
}

template <auto Member, class Table>
struct Hook;

template <class Table, class R, class... A, R (*Table::*Member)(A...)>
struct Hook<Member, Table> {
    static inline R (*real)(A...) = nullptr;
    static inline R failure{};
    static inline const char* name = "";
    static inline bool interruptible = false;
    static inline bool ignored = false;

    static R call(A... args) {
        const Act act = next_call(name, interruptible, ignored);
        if (act == Act::pass) return real(args...);
        set_error(act);
        return failure;
    }

    static void install(Table& table, const char* n, R fail, bool can_interrupt, bool failure_ignored) {
        if (real) return;
        real = table.*Member;
        failure = fail;
        name = n;
        interruptible = can_interrupt;
        ignored = failure_ignored;
        table.*Member = call;
    }
};

// Puts Hook<Member>::call in the table's place for Member.
template <auto Member, class Table, class R>
void hook(Table& table, const char* name, R failure, bool interruptible, bool ignored = false) {
    Hook<Member, Table>::install(table, name, failure, interruptible, ignored);
}

}  // namespace orbtest::seam
