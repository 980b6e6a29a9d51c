// Bodies that fault, and the pointers they fault on, shared by the tests of
// the 32-bit and the 64-bit fault guard.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "orbnet.h"
#include "platform/platform.h"
#include "support/support.h"

namespace wintest {

struct BadAccess {
    const char* name;
    void (*body)(void*);
};

inline void read_from(void* p) { (void)*static_cast<volatile int*>(p); }
inline void write_to(void* p) { *static_cast<volatile int*>(p) = 1; }
// The fault happens inside system code, not in the library's own frames.
// (The header's RtlMoveMemory is the compiler's memmove: ntdll's own is
// taken by name.)
inline void copy_in_system_code(void* p) {
    using Move = void(WINAPI*)(void*, const void*, SIZE_T);
    static const auto move = reinterpret_cast<Move>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "RtlMoveMemory")));
    volatile char out[16];
    move(const_cast<char*>(out), p, sizeof out);
}

// The fault happens several frames down, each with registers of its own to
// restore: the unwind passes through frames the compiler described.
__attribute__((noinline)) inline void deep_write(void* p, int depth) {
    if (depth == 0) return write_to(p);
    volatile int keep = depth;
    deep_write(p, depth - 1);
    (void)keep;
}
inline void write_deep_down(void* p) { deep_write(p, 8); }

struct BadPointer {
    const char* name;
    void* (*make)();
};

inline void* null_pointer() { return nullptr; }

// A code a host raises for itself; raised, not caused, so execution can go on.
constexpr DWORD kHostCode = 0xE0484F53;  // an application-defined error

// The bad accesses and bad pointers of both architectures; each adds its own.
inline const BadAccess kSharedAccesses[] = {{"read", read_from},
                                            {"write", write_to},
                                            {"copy in a system DLL", copy_in_system_code},
                                            {"write eight frames down", write_deep_down}};
inline const BadPointer kSharedPointers[] = {
    {"null", null_pointer},
    {"unmapped", orbtest::unmapped_page},
    {"no access", orbtest::noaccess_page},
};

// The shared cases followed by an architecture's own.
template <class Case, std::size_t N>
std::vector<Case> shared_and(const Case (&shared)[N], std::initializer_list<Case> own) {
    std::vector<Case> all(std::begin(shared), std::end(shared));
    all.insert(all.end(), own.begin(), own.end());
    return all;
}

// A body and the address it touches, run under the guard.
struct Fault {
    void (*body)(void*);
    void* target;
};

inline void run_fault_body(void* c) { static_cast<Fault*>(c)->body(static_cast<Fault*>(c)->target); }

// True when the body ran to its end, false when the guard took its fault.
inline bool run_fault(const Fault& f) {
    return orbnet::platform::run_guarded(run_fault_body, const_cast<Fault*>(&f));
}

// Each bad pointer into the exports that take a pointer or a handle: each
// call gives its failure result. after_each() runs after a pointer's calls.
template <class Pointers, class After>
void expect_exports_refuse(const Pointers& pointers, After after_each) {
    for (const BadPointer& pointer : pointers) {
        SCOPED_TRACE(std::string("a ") + pointer.name + " pointer");
        void* const p = pointer.make();
        std::uint32_t ip = 0;
        EXPECT_EQ(FillAddr(static_cast<OrbNetAddr*>(p), "host", 1), 1);
        EXPECT_EQ(OrbNetGetFullHostName("localhost", static_cast<char*>(p)), 0);
        EXPECT_EQ(OrbNetGetConnectedHostIP(static_cast<OrbNetHandle>(p), &ip), 0);
        EXPECT_EQ(OrbNetRecv(static_cast<OrbNetHandle>(p), reinterpret_cast<char*>(&ip), 4, 1), -1);
        OrbNetServerStop(static_cast<OrbNetHandle>(p));
        after_each();
    }
}

}  // namespace wintest
