// The Windows fault guard: every structured exception raised inside a
// guarded body ends it, except the ones that are not the body's to take
// (messages to a debugger, a stack overflow), which go on to the host's own
// handlers; the thread's exception chain is left as it was found.
//
// Cases calling exports run the shipped DLL's guard (this program runs
// beside it); cases with bodies of their own run the guard as the program
// links it, as guard_both_test.cpp says why.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "frame/guard.h"
#include "platform/win/fault_codes.h"
#include "fault_bodies.h"
#include "platform/win/exception_chain.h"
#include "support/support.h"

namespace platform = orbnet::platform;

namespace {

using namespace wintest;
using orbnet::platform::chain_head;
using orbnet::platform::set_chain_head;

// ---- The thread's exception chain as the host sees it -----------------------

thread_local int t_host_seen = 0;

EXCEPTION_DISPOSITION NTAPI host_handler(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    // A raised access-violation code carries no parameters; a real fault has two.
    const bool raised_fault = record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters == 0;
    if (record->ExceptionCode != kHostCode && !raised_fault) return ExceptionContinueSearch;
    ++t_host_seen;
    return ExceptionContinueExecution;
}

// A frame handler of the host's, registered the way compiled __try does,
// for the life of the object (which must live on the stack).
struct HostFrame {
    EXCEPTION_REGISTRATION_RECORD link;
    HostFrame() {
        link.Next = chain_head();
        link.Handler = host_handler;
        set_chain_head(&link);
        t_host_seen = 0;
    }
    ~HostFrame() { set_chain_head(link.Next); }
    HostFrame(const HostFrame&) = delete;
    HostFrame& operator=(const HostFrame&) = delete;
};

const auto& kAccesses = kSharedAccesses;
const auto& kPointers = kSharedPointers;

TEST(WinX86FaultGuard, EveryAccessFaultEndsTheBodyAndTheChainIsLeftAsFound) {
    EXCEPTION_REGISTRATION_RECORD* const before = chain_head();
    for (const BadPointer& pointer : kPointers) {
        for (const BadAccess& access : kAccesses) {
            SCOPED_TRACE(std::string(access.name) + " through a " + pointer.name + " pointer");
            EXPECT_FALSE(run_fault(Fault{access.body, pointer.make()}));
            EXPECT_EQ(chain_head(), before);
        }
    }
    int value = 0;
    EXPECT_TRUE(run_fault(Fault{write_to, &value}));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(chain_head(), before);
}

// The DLL has its own copy of the guard: faults inside its exports leave
// the calling thread's chain as the host had it, and the host's handler
// sees none of them.
TEST(WinX86FaultGuard, BadPointersIntoExportsStayInsideTheDll) {
    HostFrame host;
    expect_exports_refuse(kPointers, [&] { EXPECT_EQ(chain_head(), &host.link); });
    EXPECT_EQ(t_host_seen, 0);
}

TEST(WinX86FaultGuard, ManyFaultsInARowLeaveNothingBehind) {
    EXCEPTION_REGISTRATION_RECORD* const before = chain_head();
    for (int i = 0; i < 2000; ++i) ASSERT_FALSE(run_fault(Fault{write_to, orbtest::noaccess_page()})) << i;
    EXPECT_EQ(chain_head(), before);
}

// A frame that code inside the body registered (as system code does) is
// unwound on the way back to the guard: its handler gets the unwind call.
thread_local int t_unwinds_seen = 0;

EXCEPTION_DISPOSITION NTAPI unwind_watcher(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    if (record->ExceptionFlags & EXCEPTION_UNWINDING) ++t_unwinds_seen;
    return ExceptionContinueSearch;
}

TEST(WinX86FaultGuard, FramesRegisteredInsideTheBodyAreUnwound) {
    EXCEPTION_REGISTRATION_RECORD* const before = chain_head();
    t_unwinds_seen = 0;
    bool finished = platform::run_guarded(
        [](void*) {
            EXCEPTION_REGISTRATION_RECORD inner;  // abandoned with the body, never unlinked here
            inner.Next = chain_head();
            inner.Handler = unwind_watcher;
            set_chain_head(&inner);
            write_to(orbtest::noaccess_page());
        },
        nullptr);
    EXPECT_FALSE(finished);
    EXPECT_EQ(t_unwinds_seen, 1);
    EXPECT_EQ(chain_head(), before);
}

// ---- Every kind of fault, and what the host's handlers see of it ------------

// Counts of what reached each of the host's own handlers: its vectored
// handler (which Windows calls first for every exception in the process,
// before any frame handler), its vectored continue handler, its frame
// handler and its unhandled-exception filter.
struct Seen {
    int vectored = 0, continued = 0, frame = 0, unhandled = 0;
};
Seen g_seen;
DWORD g_raise_code = 0;

LONG CALLBACK host_vectored(EXCEPTION_POINTERS*) {
    ++g_seen.vectored;
    return EXCEPTION_CONTINUE_SEARCH;
}
LONG CALLBACK host_continue(EXCEPTION_POINTERS*) {
    ++g_seen.continued;
    return EXCEPTION_CONTINUE_SEARCH;
}
LONG WINAPI host_unhandled(EXCEPTION_POINTERS*) {
    ++g_seen.unhandled;
    // A touched guard page is usable once the system has reported it.
    return EXCEPTION_CONTINUE_EXECUTION;
}
EXCEPTION_DISPOSITION NTAPI host_frame(EXCEPTION_RECORD* record, void*, CONTEXT*, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND)) return ExceptionContinueSearch;
    ++g_seen.frame;
    // Raised, not caused: execution can go on after the raise.
    return record->NumberParameters == 0 ? ExceptionContinueExecution : ExceptionContinueSearch;
}

// All four of the host's handlers in place for the object's life.
struct HostHandlers {
    EXCEPTION_REGISTRATION_RECORD link;
    void* vectored;
    void* continued;
    LPTOP_LEVEL_EXCEPTION_FILTER previous;
    HostHandlers() {
        g_seen = Seen{};
        vectored = ::AddVectoredExceptionHandler(1, host_vectored);
        continued = ::AddVectoredContinueHandler(1, host_continue);
        previous = ::SetUnhandledExceptionFilter(host_unhandled);
        link.Next = chain_head();
        link.Handler = host_frame;
        set_chain_head(&link);
    }
    ~HostHandlers() {
        set_chain_head(link.Next);
        ::SetUnhandledExceptionFilter(previous);
        ::RemoveVectoredContinueHandler(continued);
        ::RemoveVectoredExceptionHandler(vectored);
    }
    HostHandlers(const HostHandlers&) = delete;
    HostHandlers& operator=(const HostHandlers&) = delete;
};

// A committed page that raises a guard-page exception on its first touch.
void* guard_page() {
    static void* page = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    DWORD old;
    ::VirtualProtect(page, 4096, PAGE_READWRITE | PAGE_GUARD, &old);
    return page;
}

bool page_is_guarded(void* page) {
    MEMORY_BASIC_INFORMATION info{};
    ::VirtualQuery(page, &info, sizeof info);
    return (info.Protect & PAGE_GUARD) != 0;
}

void illegal_instruction(void*) { __asm__ __volatile__("ud2"); }
void privileged_instruction(void*) { __asm__ __volatile__("hlt"); }
void divide_by_zero(void*) {
    __asm__ __volatile__("movl $7, %%eax\n\txorl %%ecx, %%ecx\n\tcltd\n\tidivl %%ecx" : : : "eax", "ecx", "edx", "cc");
}
void raise_code(void*) { ::RaiseException(g_raise_code, 0, 0, nullptr); }

struct FaultKind {
    const char* name;
    void (*body)(void*);
    void* (*target)();
    DWORD raised;  // for raise_code
};

void* nothing() { return nullptr; }

// What a body can raise: a bad caller pointer gives an access violation or
// a guard-page hit (an in-page error where a mapped file's device fails);
// the rest is what a broken body could raise, absorbed all the same.
const FaultKind kAbsorbed[] = {
    {"a read through null", read_from, nothing, 0},
    {"a write to an unmapped page", write_to, orbtest::unmapped_page, 0},
    {"a write to a page without access", write_to, orbtest::noaccess_page, 0},
    {"a read of a guard page", read_from, guard_page, 0},
    {"a write to a guard page", write_to, guard_page, 0},
    {"an illegal instruction", illegal_instruction, nothing, 0},
    {"a privileged instruction", privileged_instruction, nothing, 0},
    {"an integer division by zero", divide_by_zero, nothing, 0},
    {"a raised in-page error", raise_code, nothing, EXCEPTION_IN_PAGE_ERROR},
    {"a raised misalignment", raise_code, nothing, EXCEPTION_DATATYPE_MISALIGNMENT},
    {"a raised application code", raise_code, nothing, kHostCode},
};

TEST(WinX86FaultGuard, EveryFaultKindEndsTheBodyAndTheHostSeesOnlyTheFirstChance) {
    for (const FaultKind& kind : kAbsorbed) {
        SCOPED_TRACE(kind.name);
        g_raise_code = kind.raised;
        void* const target = kind.target();
        HostHandlers host;
        EXCEPTION_REGISTRATION_RECORD* const before = chain_head();
        EXPECT_FALSE(run_fault(Fault{kind.body, target}));
        EXPECT_EQ(chain_head(), before);
        EXPECT_EQ(g_seen.vectored, 1) << "Windows shows every exception to vectored handlers first";
        EXPECT_EQ(g_seen.continued, 0);
        EXPECT_EQ(g_seen.frame, 0);
        EXPECT_EQ(g_seen.unhandled, 0);
    }
}

// A guard page the body touched is a guard page again after the guard:
// the host's own next touch is reported to it, as the first would have
// been had the body not touched it (its filter here continues it).
TEST(WinX86FaultGuard, AGuardPageHitLeavesThePageGuarded) {
    void* const page = guard_page();
    ASSERT_TRUE(page_is_guarded(page));
    ASSERT_FALSE(run_fault(Fault{write_to, page}));
    EXPECT_TRUE(page_is_guarded(page));
    HostHandlers host;
    set_chain_head(host.link.Next);  // no frame handler of the host's: the filter's turn
    write_to(page);
    set_chain_head(&host.link);
    EXPECT_EQ(g_seen.vectored, 1);
    EXPECT_EQ(g_seen.unhandled, 1);
    EXPECT_FALSE(page_is_guarded(page)) << "the host's touch takes the flag off, as the system does";
    EXPECT_EQ(*static_cast<volatile int*>(page), 1);
}

// Exceptions that are not the body's: messages to a debugger, a stack
// overflow, a corrupt heap and a strict handle check go on to the host's
// handlers, and a raised one lets the body go on.
TEST(WinX86FaultGuard, ExceptionsThatAreNotFaultsReachTheHost) {
    const struct {
        const char* name;
        DWORD code;
        // Raised and continued here: wine takes a raised thread name itself,
        // and resumes a raised breakpoint one byte early.
        bool raise;
    } kPassed[] = {
        {"debug output", DBG_PRINTEXCEPTION_C, true},
        {"wide debug output", DBG_PRINTEXCEPTION_WIDE_C, true},
        {"thread naming", 0x406D1388, false},
        {"a console control event", DBG_CONTROL_C, true},
        {"a breakpoint", EXCEPTION_BREAKPOINT, false},
        {"a single step", EXCEPTION_SINGLE_STEP, true},
        {"a stack overflow", EXCEPTION_STACK_OVERFLOW, true},
        {"a heap found corrupt", platform::kHeapCorruption, true},
        {"an invalid handle under strict handle checks", platform::kInvalidHandle, true},
    };
    for (const auto& passed : kPassed) {
        SCOPED_TRACE(passed.name);
        EXPECT_FALSE(platform::guard_absorbs(passed.code));
        if (!passed.raise) continue;
        g_raise_code = passed.code;
        HostHandlers host;
        EXPECT_TRUE(run_fault(Fault{raise_code, nullptr})) << "the host continued it: the body went on";
        EXPECT_EQ(g_seen.frame, 1);
        EXPECT_EQ(g_seen.unhandled, 0);
    }
}

// Bad pointers of every kind into the DLL's exports: failure results, and
// the host's handlers see nothing beyond the first chance.
TEST(WinX86FaultGuard, BadPointersOfEveryKindIntoExports) {
    const BadPointer kAll[] = {kPointers[0], kPointers[1], kPointers[2], {"guard page", guard_page}};
    for (const BadPointer& pointer : kAll) {
        SCOPED_TRACE(std::string("a ") + pointer.name + " pointer");
        HostHandlers host;
        EXPECT_EQ(FillAddr(static_cast<OrbNetAddr*>(pointer.make()), "host", 1), 1);
        EXPECT_EQ(OrbNetGetFullHostName("localhost", static_cast<char*>(pointer.make())), 0);
        std::uint32_t ip = 0;
        EXPECT_EQ(OrbNetGetConnectedHostIP(static_cast<OrbNetHandle>(pointer.make()), &ip), 0);
        EXPECT_EQ(g_seen.frame, 0);
        EXPECT_EQ(g_seen.continued, 0);
        EXPECT_EQ(g_seen.unhandled, 0);
        EXPECT_EQ(chain_head(), &host.link);
    }
}

// A fault outside any guard is the host's: its unhandled-exception filter
// gets it (here a guard-page hit, which it continues).
TEST(WinX86FaultGuard, AFaultOutsideAGuardReachesTheHostsFilter) {
    ASSERT_FALSE(run_fault(Fault{write_to, orbtest::noaccess_page()}));
    void* const page = guard_page();
    HostHandlers host;
    set_chain_head(host.link.Next);  // no frame handler of the host's: the filter's turn
    write_to(page);
    set_chain_head(&host.link);
    EXPECT_EQ(g_seen.unhandled, 1);
    EXPECT_EQ(*static_cast<volatile int*>(page), 1);
}

TEST(WinX86FaultGuard, AfterGuardedFaultsTheHostGetsItsOwnExceptions) {
    HostFrame host;
    ASSERT_EQ(FillAddr(nullptr, "h", 1), 1);  // a fault inside the DLL's guard
    ASSERT_FALSE(run_fault(Fault{write_to, nullptr}));
    ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
    ::RaiseException(kHostCode, 0, 0, nullptr);
    EXPECT_EQ(t_host_seen, 2) << "no guard is left in the chain to take them";
    EXPECT_EQ(chain_head(), &host.link);
}

}  // namespace
