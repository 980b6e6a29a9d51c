// The Windows fault guard: structured exceptions from access faults end a
// guarded body, everything else goes on to the host's own handlers, and the
// thread's exception chain is left as it was found.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frame/guard.h"
#include "support/support.h"

namespace platform = orbnet::platform;

namespace {

// ---- The thread's exception chain as the host sees it -----------------------

EXCEPTION_REGISTRATION_RECORD* chain_head() {
    EXCEPTION_REGISTRATION_RECORD* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head) : : "memory");
    return head;
}

void set_chain_head(EXCEPTION_REGISTRATION_RECORD* head) {
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory");
}

// Codes a host raises for itself; raised, not caused, so execution can go on.
constexpr DWORD kHostCode = 0xE0484F53;  // an application-defined code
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

// ---- Faulting bodies ----------------------------------------------------------

struct BadAccess {
    const char* name;
    void (*body)(void*);
};

void read_from(void* p) { (void)*static_cast<volatile int*>(p); }
void write_to(void* p) { *static_cast<volatile int*>(p) = 1; }
// The fault happens inside system code, not in the library's own frames.
// (The header's RtlMoveMemory is the compiler's memmove: ntdll's own is
// taken by name.)
void copy_in_system_code(void* p) {
    using Move = void(WINAPI*)(void*, const void*, SIZE_T);
    static const auto move = reinterpret_cast<Move>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "RtlMoveMemory")));
    volatile char out[16];
    move(const_cast<char*>(out), p, sizeof out);
}

const BadAccess kAccesses[] = {{"read", read_from}, {"write", write_to}, {"copy in a system DLL", copy_in_system_code}};

struct BadPointer {
    const char* name;
    void* (*make)();
};

const BadPointer kPointers[] = {
    {"null", [] { return static_cast<void*>(nullptr); }},
    {"unmapped", orbtest::unmapped_page},
    {"no access", orbtest::noaccess_page},
};

struct Fault {
    void (*body)(void*);
    void* target;
};

bool run_fault(const Fault& f) {
    return platform::run_guarded([](void* c) { static_cast<Fault*>(c)->body(static_cast<Fault*>(c)->target); },
                                 const_cast<Fault*>(&f));
}

TEST(WinFaultGuard, EveryAccessFaultEndsTheBodyAndTheChainIsLeftAsFound) {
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
TEST(WinFaultGuard, BadPointersIntoExportsStayInsideTheDll) {
    HostFrame host;
    for (const BadPointer& pointer : kPointers) {
        SCOPED_TRACE(std::string("a ") + pointer.name + " pointer");
        void* const p = pointer.make();
        std::uint32_t ip = 0;
        EXPECT_EQ(FillAddr(static_cast<OrbNetAddr*>(p), "host", 1), 1);
        EXPECT_EQ(OrbNetGetFullHostName("localhost", static_cast<char*>(p)), 0);
        EXPECT_EQ(OrbNetGetConnectedHostIP(static_cast<OrbNetHandle>(p), &ip), 0);
        EXPECT_EQ(OrbNetRecv(static_cast<OrbNetHandle>(p), reinterpret_cast<char*>(&ip), 4, 1), -1);
        OrbNetServerStop(static_cast<OrbNetHandle>(p));
        EXPECT_EQ(chain_head(), &host.link);
    }
    EXPECT_EQ(t_host_seen, 0);
}

TEST(WinFaultGuard, ManyFaultsInARowLeaveNothingBehind) {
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

TEST(WinFaultGuard, FramesRegisteredInsideTheBodyAreUnwound) {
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

TEST(WinFaultGuard, InnerGuardTakesItsFaultAndTheOuterBodyGoesOn) {
    EXCEPTION_REGISTRATION_RECORD* const before = chain_head();
    struct Outer {
        bool inner_finished = true;
        bool after_inner = false;
    } outer;
    bool finished = platform::run_guarded(
        [](void* c) {
            auto* o = static_cast<Outer*>(c);
            o->inner_finished = run_fault(Fault{read_from, orbtest::unmapped_page()});
            o->after_inner = true;
            write_to(orbtest::noaccess_page());  // now the outer guard's fault
        },
        &outer);
    EXPECT_FALSE(outer.inner_finished);
    EXPECT_TRUE(outer.after_inner);
    EXPECT_FALSE(finished);
    EXPECT_EQ(chain_head(), before);
}

TEST(WinFaultGuard, OtherExceptionsInsideABodyReachTheHost) {
    HostFrame host;
    bool went_on = false;
    bool finished = platform::run_guarded(
        [](void* c) {
            ::RaiseException(kHostCode, 0, 0, nullptr);  // the host continues execution
            *static_cast<bool*>(c) = true;
        },
        &went_on);
    EXPECT_EQ(t_host_seen, 1);
    EXPECT_TRUE(went_on);
    EXPECT_TRUE(finished);
}

TEST(WinFaultGuard, AfterGuardedFaultsTheHostGetsItsOwnExceptions) {
    HostFrame host;
    ASSERT_EQ(FillAddr(nullptr, "h", 1), 1);  // a fault inside the DLL's guard
    ASSERT_FALSE(run_fault(Fault{write_to, nullptr}));
    ::RaiseException(EXCEPTION_ACCESS_VIOLATION, 0, 0, nullptr);
    ::RaiseException(kHostCode, 0, 0, nullptr);
    EXPECT_EQ(t_host_seen, 2) << "no guard is left in the chain to take them";
    EXPECT_EQ(chain_head(), &host.link);
}

TEST(WinFaultGuard, CxxExceptionsStillWorkAroundAndInsideGuards) {
    // A body that throws gives the failure result; one that returns, its value.
    EXPECT_EQ(orbnet::guarded(-1, []() -> int { throw std::runtime_error("inside"); }), -1);
    EXPECT_EQ(orbnet::guarded(-1, [] { return 7; }), 7);
    // A body that throws and catches for itself, then faults.
    EXPECT_EQ(orbnet::guarded(-1,
                              [] {
                                  try {
                                      throw 3;
                                  } catch (int) {
                                  }
                                  write_to(orbtest::noaccess_page());
                                  return 0;
                              }),
              -1);
    // Unwinding in the program itself after the guard took faults.
    ASSERT_FALSE(run_fault(Fault{read_from, nullptr}));
    bool caught = false;
    try {
        throw std::runtime_error("outside");
    } catch (const std::runtime_error&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
}

TEST(WinFaultGuard, ThreadsFaultIndependently) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&wrong, t] {
            EXCEPTION_REGISTRATION_RECORD* const before = chain_head();
            for (int i = 0; i < kRounds; ++i) {
                int value = 0;
                const bool fault = (i + t) % 2 == 0;
                if (run_fault(Fault{write_to, fault ? orbtest::noaccess_page() : &value}) == fault) ++wrong;
                if (!fault && value != 1) ++wrong;
            }
            if (chain_head() != before) ++wrong;
        });
    }
    for (std::thread& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
