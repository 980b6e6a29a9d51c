// The replacement for one entry of a platform's system-call table: it
// counts the call for the thread that armed the seam and answers it with
// the fault when its number comes up. Shared by seam_posix.cpp and
// seam_win.cpp, which name the entries and their failure values.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#include "support/seam.h"

namespace orbtest::seam {

enum class Act { pass, fail, interrupt };

// How the seam fails one entry of a table, by the entry's name: the value
// the call then returns (converted to its type; set_error sets the error),
// whether a signal can interrupt it, whether the library ignores its
// failure by design, and whether it is an allocation (counted only for
// Fault::no_memory).
struct Faulting {
    const char* name;
    long long fails_with;
    bool interruptible = false;
    bool ignored = false;
    bool allocation = false;
};
// An entry the seam never faults, and why.
struct LeftAlone {
    const char* name;
    const char* why;
};

// What to do with the call now being made: decided from this thread's
// armed state. The name is kept for faulted_call().
Act next_call(const Faulting& call);
// While on, a fault given to this thread's calls counts as one the library
// may ignore by design, whatever the entry's description says: for the
// calls of an entry that only some uses of it may ignore (set around
// those uses by a layer above the hook).
void ignorable_call(bool on);
// Sets the platform's error indication for a failed or interrupted call.
void set_error(Act act);
// Ends the process at once, for Fault::stop: nothing of it runs after.
[[noreturn]] void end_process_now();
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

// What the layer under the fault hooks counts (seam.cpp). A handle or
// descriptor the table's calls made, and one they closed; a block the
// library keeps as the calling thread's text until the thread ends (one a
// thread sets as its per-thread value). The leak check allows one such
// text for each live thread.
void handle_made();
void handle_closed();
void note_thread_text(const void* block);
// The calling thread's system id, and whether a thread of that id still runs
// (seam_posix.cpp, seam_win.cpp).
std::uint64_t current_thread();
bool thread_alive(std::uint64_t thread);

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
    const int r = real(s);
    if (r == 0) handle_closed();
    return r;
}

// The layer's receive, send and shutdown over a table's real entries
// (kept in Real), put in place alike on both platforms; Both is the
// platform's value for shutting down both ways.
template <auto& Real, int Both>
struct TransferLayer {
    template <class R, class... A>
    static R recv(A... args) {
        return layered_recv(Real.recv, args...);
    }
    template <class R, class... A>
    static R send(A... args) {
        return layered_send(Real.send, args...);
    }
    template <class R, class S>
    static R shutdown(S s, int how) {
        return layered_shutdown(Real.shutdown, s, how, Both);
    }
    template <class Table>
    static void install(Table& table) {
        table.recv = recv;
        table.send = send;
        table.shutdown = shutdown;
    }
};

template <class R>
R value_as(long long v) {
    if constexpr (std::is_pointer_v<R>) {
        return reinterpret_cast<R>(static_cast<std::intptr_t>(v));
    } else {
        return static_cast<R>(v);
    }
}

template <auto Member, class Table>
struct Hook;

template <class Table, class R, class... A, R (*Table::*Member)(A...)>
struct Hook<Member, Table> {
    static inline R (*real)(A...) = nullptr;
    static inline Faulting how{};

    static R call(A... args) {
        const Act act = next_call(how);
        if (act == Act::pass) return real(args...);
        set_error(act);
        return value_as<R>(how.fails_with);
    }

    static void install(Table& table, const Faulting& faulting) {
        if (real) return;
        real = table.*Member;
        how = faulting;
        table.*Member = call;
    }
};

// The seam's description of a table: how it fails each entry, and the
// entries it leaves alone. Every entry of the table's list must be in
// exactly one of the two, and every name there must be an entry: a call
// added to the table without a word here stops the test program at its
// start, naming the call.
class TableFaults {
public:
    TableFaults(const char* table, std::initializer_list<Faulting> faults, std::initializer_list<LeftAlone> alone)
        : table_(table), faults_(faults), alone_(alone) {}

    // Puts Hook<Member>::call in the table's place for the entry name
    // (each entry of a table's list, ORBNET_..._CALLS, in turn).
    template <auto Member, class Table>
    void hook(Table& table, const char* name) {
        if (is_left_alone(name)) return;
        Hook<Member, Table>::install(table, find(name));
    }
    // Stops the program when a name above matched no entry.
    void check_all_used() const;

private:
    bool is_left_alone(const char* name);
    const Faulting& find(const char* name);

    const char* table_;
    std::vector<Faulting> faults_;
    std::vector<LeftAlone> alone_;
    std::vector<std::string> used_;
};

// Puts the platform's hooks into its table of system calls (seam_posix.cpp,
// seam_win.cpp); install() calls it once, with the table of allocators.
void install_system_calls();

}  // namespace orbtest::seam
