// The 64-bit Windows fault guard: an exception inside a guarded body ends
// the body with the registers its caller saved intact, informational
// exceptions and everything outside a guard go on to the host's handlers
// (vectored, continue and unhandled-exception ones), and nothing is left
// behind for later exceptions to meet.
//
// Cases calling exports run the shipped DLL's guard (this program runs
// beside it); cases with bodies of their own run the guard as the program
// links it, as guard_both_test.cpp says why.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "frame/guard.h"
#include "fault_bodies.h"
#include "platform/win/fault_codes.h"
#include "support/support.h"

namespace platform = orbnet::platform;

extern "C" int orbnet_guard_trampoline(platform::GuardedBody body, void* context);

// Reads the int at rcx into eax: two bytes (8b 01), so a handler that takes
// the fault can step over it.
extern "C" void host_fault_read(const void* p);
__asm__(".text\n"
        ".globl host_fault_read\n"
        "host_fault_read:\n"
        "  movl (%rcx), %eax\n"
        "  ret\n");
constexpr DWORD64 kFaultReadLength = 2;

// Calls orbnet_guard_trampoline(body, context) with the seven nonvolatile
// general registers set to known patterns, and stores what they hold after
// it returned into out[0..6]; returns the trampoline's result.
extern "C" int call_with_patterns(platform::GuardedBody body, void* context, std::uint64_t* out);
__asm__(".text\n"
        ".globl call_with_patterns\n"
        ".def call_with_patterns; .scl 2; .type 32; .endef\n"
        ".seh_proc call_with_patterns\n"
        "call_with_patterns:\n"
        "  pushq %rbx\n  .seh_pushreg %rbx\n"
        "  pushq %rbp\n  .seh_pushreg %rbp\n"
        "  pushq %rsi\n  .seh_pushreg %rsi\n"
        "  pushq %rdi\n  .seh_pushreg %rdi\n"
        "  pushq %r12\n  .seh_pushreg %r12\n"
        "  pushq %r13\n  .seh_pushreg %r13\n"
        "  pushq %r14\n  .seh_pushreg %r14\n"
        "  pushq %r15\n  .seh_pushreg %r15\n"
        "  subq $40, %rsp\n  .seh_stackalloc 40\n"
        "  .seh_endprologue\n"
        "  movq %r8, 32(%rsp)\n"
        "  movabsq $0x1111111111111111, %rbx\n"
        "  movabsq $0x2222222222222222, %rsi\n"
        "  movabsq $0x3333333333333333, %rdi\n"
        "  movabsq $0x4444444444444444, %r12\n"
        "  movabsq $0x5555555555555555, %r13\n"
        "  movabsq $0x6666666666666666, %r14\n"
        "  movabsq $0x7777777777777777, %r15\n"
        "  call orbnet_guard_trampoline\n"
        "  movq 32(%rsp), %r8\n"
        "  movq %rbx, 0(%r8)\n"
        "  movq %rsi, 8(%r8)\n"
        "  movq %rdi, 16(%r8)\n"
        "  movq %r12, 24(%r8)\n"
        "  movq %r13, 32(%r8)\n"
        "  movq %r14, 40(%r8)\n"
        "  movq %r15, 48(%r8)\n"
        "  addq $40, %rsp\n"
        "  popq %r15\n  popq %r14\n  popq %r13\n  popq %r12\n"
        "  popq %rdi\n  popq %rsi\n  popq %rbp\n  popq %rbx\n"
        "  ret\n"
        ".seh_endproc\n");

namespace {

using namespace wintest;

// ---- The host's handlers ------------------------------------------------------

// Codes a host raises for itself; raised, not caused, so execution can go on.
constexpr DWORD kHostNotice = 0x60484F53;      // an application-defined notice
constexpr DWORD kThreadName = 0x406D1388;      // a debugger's thread name
constexpr DWORD kDebugText = 0x40010006;       // DBG_PRINTEXCEPTION_C

std::atomic<int> g_vectored{0};
std::atomic<int> g_continued{0};
std::atomic<int> g_unhandled{0};
thread_local bool t_host_steps_over_faults = false;

// A real fault is stepped over when the host expects one (host_fault_read);
// a raised exception simply continues.
LONG resume(EXCEPTION_POINTERS* info) {
    if (info->ExceptionRecord->NumberParameters != 0 && info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION) {
        if (!t_host_steps_over_faults) return EXCEPTION_CONTINUE_SEARCH;
        info->ContextRecord->Rip += kFaultReadLength;
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The vectored handler sees every exception first (the system calls it
// before any frame's handler); it takes only the faults of host_fault_read.
LONG WINAPI host_vectored(EXCEPTION_POINTERS* info) {
    ++g_vectored;
    return t_host_steps_over_faults ? resume(info) : EXCEPTION_CONTINUE_SEARCH;
}
LONG WINAPI host_continue(EXCEPTION_POINTERS*) {
    ++g_continued;
    return EXCEPTION_CONTINUE_SEARCH;
}
// What no frame handled: counted, then resumed.
LONG WINAPI host_unhandled(EXCEPTION_POINTERS* info) {
    ++g_unhandled;
    if (info->ExceptionRecord->NumberParameters != 0 && info->ExceptionRecord->ExceptionCode == EXCEPTION_ACCESS_VIOLATION)
        info->ContextRecord->Rip += kFaultReadLength;
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The host's three kinds of handler, for the life of the object.
struct HostHandlers {
    void* vectored = ::AddVectoredExceptionHandler(1, host_vectored);
    void* continued = ::AddVectoredContinueHandler(1, host_continue);
    LPTOP_LEVEL_EXCEPTION_FILTER before = ::SetUnhandledExceptionFilter(host_unhandled);
    HostHandlers() { reset(); }
    ~HostHandlers() {
        ::RemoveVectoredExceptionHandler(vectored);
        ::RemoveVectoredContinueHandler(continued);
        ::SetUnhandledExceptionFilter(before);
    }
    static void reset() {
        g_vectored = 0;
        g_continued = 0;
        g_unhandled = 0;
    }
    HostHandlers(const HostHandlers&) = delete;
    HostHandlers& operator=(const HostHandlers&) = delete;
};

// ---- Faulting bodies ----------------------------------------------------------

// The body uses every nonvolatile register for itself (its prologue saves
// them, its unwind data says where) and faults with them changed.
void write_with_registers_changed(void* p) {
    __asm__ __volatile__(
        "movq $-1, %%rbx\n\tmovq $-1, %%rsi\n\tmovq $-1, %%rdi\n\tmovq $-1, %%r12\n\t"
        "movq $-1, %%r13\n\tmovq $-1, %%r14\n\tmovq $-1, %%r15"
        :
        :
        : "rbx", "rsi", "rdi", "r12", "r13", "r14", "r15", "memory");
    write_to(p);
}

const std::vector<BadAccess> kAccesses =
    shared_and(kSharedAccesses, {{"write with the saved registers changed", write_with_registers_changed}});

const std::vector<BadPointer> kPointers = shared_and(
    kSharedPointers,
    {{"non-canonical", [] { return reinterpret_cast<void*>(std::uintptr_t{0x8000000000000000u}); }}});

TEST(WinX64FaultGuard, EveryFaultEndsTheBodyAndTheHostSeesItOnlyFirstHand) {
    HostHandlers host;
    for (const BadPointer& pointer : kPointers) {
        for (const BadAccess& access : kAccesses) {
            SCOPED_TRACE(std::string(access.name) + " through a " + pointer.name + " pointer");
            HostHandlers::reset();
            EXPECT_FALSE(run_fault(Fault{access.body, pointer.make()}));
            // The system offers every exception to vectored handlers before
            // any frame's handler, so the host's sees it once; then nothing
            // more reaches the host.
            EXPECT_EQ(g_vectored.load(), 1);
            EXPECT_EQ(g_continued.load(), 0);
            EXPECT_EQ(g_unhandled.load(), 0);
        }
    }
    int value = 0;
    EXPECT_TRUE(run_fault(Fault{write_to, &value}));
    EXPECT_EQ(value, 1);
}

TEST(WinX64FaultGuard, TheCallersSavedRegistersSurviveAFault) {
    for (const BadAccess& access : kAccesses) {
        SCOPED_TRACE(access.name);
        Fault f{access.body, orbtest::noaccess_page()};
        std::uint64_t regs[7] = {};
        EXPECT_EQ(call_with_patterns(run_fault_body, &f, regs), 0);
        for (int i = 0; i < 7; ++i) EXPECT_EQ(regs[i], 0x1111111111111111u * static_cast<unsigned>(i + 1)) << i;
    }
    int value = 0;
    Fault fine{write_to, &value};
    std::uint64_t regs[7] = {};
    EXPECT_EQ(call_with_patterns(run_fault_body, &fine, regs), 1);
    EXPECT_EQ(regs[6], 0x7777777777777777u);
}

// The DLL has its own copy of the guard: faults inside its exports reach no
// handler of the host's past the first-hand look.
TEST(WinX64FaultGuard, BadPointersIntoExportsStayInsideTheDll) {
    HostHandlers host;
    expect_exports_refuse(kPointers, [] {});
    EXPECT_EQ(g_continued.load(), 0);
    EXPECT_EQ(g_unhandled.load(), 0);
}

// Exceptions the host raises inside a body: informational ones, a corrupt
// heap and a strict handle check go on to the host and the body goes on;
// all others end the body. (Breakpoints and
// single steps, a debugger's, are left to the host too; a raised one is not
// run here, as wine resumes it a byte early.)
TEST(WinX64FaultGuard, OnlyInformationalExceptionsInsideABodyReachTheHost) {
    struct Case {
        const char* name;
        DWORD code;
        bool absorbed;
        bool to_filter;  // the host's filter is asked (the system answers
                         // some debugger codes itself when none is attached)
    };
    const Case cases[] = {
        {"thread name", kThreadName, false, false},
        {"debug text", kDebugText, false, false},
        {"an informational code of the host's", kHostNotice, false, true},
        {"a heap found corrupt", platform::kHeapCorruption, false, true},
        {"an invalid handle under strict handle checks", platform::kInvalidHandle, false, false},
        {"application error", kHostCode, true, false},
        {"raised access violation", EXCEPTION_ACCESS_VIOLATION, true, false},
    };
    HostHandlers host;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostHandlers::reset();
        struct Body {
            DWORD code;
            bool went_on;
        } body{c.code, false};
        const bool finished = platform::run_guarded(
            [](void* p) {
                auto* b = static_cast<Body*>(p);
                ::RaiseException(b->code, 0, 0, nullptr);
                b->went_on = true;
            },
            &body);
        EXPECT_EQ(finished, !c.absorbed);
        EXPECT_EQ(body.went_on, !c.absorbed);
        if (c.absorbed || c.to_filter) {
            EXPECT_EQ(g_unhandled.load(), c.absorbed ? 0 : 1);
        }
    }
}

TEST(WinX64FaultGuard, FaultsOutsideAGuardReachTheHostAfterGuardedOnes) {
    HostHandlers host;
    ASSERT_EQ(FillAddr(nullptr, "h", 1), 1);  // a fault inside the DLL's guard
    ASSERT_FALSE(run_fault(Fault{write_to, nullptr}));
    ASSERT_FALSE(run_fault(Fault{write_deep_down, orbtest::noaccess_page()}));

    // With no vectored handler taking it, a fault goes all the way to the
    // unhandled-exception filter: no guard is left on the way.
    HostHandlers::reset();
    host_fault_read(orbtest::noaccess_page());
    EXPECT_EQ(g_unhandled.load(), 1);
    ::RaiseException(kHostCode, 0, 0, nullptr);
    EXPECT_EQ(g_unhandled.load(), 2);

    // The host's vectored handler takes one for itself.
    HostHandlers::reset();
    t_host_steps_over_faults = true;
    host_fault_read(orbtest::unmapped_page());
    t_host_steps_over_faults = false;
    EXPECT_EQ(g_vectored.load(), 1);
    EXPECT_EQ(g_unhandled.load(), 0);
}

// The stack pointer a guarded body starts with, seen through its local.
std::uintptr_t body_stack_position() {
    std::uintptr_t at = 0;
    platform::run_guarded(
        [](void* c) {
            volatile char local = 0;
            *static_cast<std::uintptr_t*>(c) = reinterpret_cast<std::uintptr_t>(&local);
        },
        &at);
    return at;
}

TEST(WinX64FaultGuard, ManyFaultsInARowLeaveTheStackAsFound) {
    const std::uintptr_t before = body_stack_position();
    for (int i = 0; i < 2000; ++i) ASSERT_FALSE(run_fault(Fault{write_deep_down, orbtest::noaccess_page()})) << i;
    EXPECT_EQ(body_stack_position(), before);
}

}  // namespace
