// What the fault guard promises on 32-bit and 64-bit Windows alike.
//
// This program runs beside the shipped DLL and links it: the cases that
// call exports run the DLL's own guard. The cases with bodies of their own
// (a fault kind, a nested guard, a code the guard must leave alone) need
// bodies no export has, so they run the guard as this program links it,
// from the platform layer's static library: the DLL's source and compile
// flags, another link. Each promise is held through the exports as well
// (here and in seh_test.cpp, seh_x64_test.cpp), except the codes a body
// raises for itself, which nothing a host passes can make an export raise.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fault_bodies.h"
#include "frame/guard.h"
#include "platform/win/fault_codes.h"
#include "support/leak_check.h"
#if !defined(__x86_64__)
#include "platform/win/exception_chain.h"
#endif

namespace {

using namespace wintest;

// The library is built without C++ exceptions and throws nothing; a host
// that uses them still can, around guarded calls and after faults the
// guard took.
TEST(WinFaultGuard, HostCxxExceptionsStillWorkAroundGuards) {
    EXPECT_EQ(orbnet::guarded(-1, [] { return 7; }), 7);
    ASSERT_FALSE(run_fault(Fault{read_from, nullptr}));
    bool caught = false;
    try {
        throw std::runtime_error("outside");
    } catch (const std::runtime_error&) {
        caught = true;
    }
    EXPECT_TRUE(caught);
}

// The guard's policy, code by code: what it takes from a body, and what it
// leaves to the host (fault_codes.h says why for each).
TEST(WinFaultGuard, PolicyTakesFaultsAndLeavesTheHostItsCodes) {
    const struct {
        const char* name;
        DWORD code;
        bool absorbed;
    } kCodes[] = {
        {"an access violation", EXCEPTION_ACCESS_VIOLATION, true},
        {"a guard-page hit", EXCEPTION_GUARD_PAGE, true},
        {"an in-page error", EXCEPTION_IN_PAGE_ERROR, true},
        {"a misalignment", EXCEPTION_DATATYPE_MISALIGNMENT, true},
        {"an illegal instruction", EXCEPTION_ILLEGAL_INSTRUCTION, true},
        {"a privileged instruction", EXCEPTION_PRIV_INSTRUCTION, true},
        {"an integer division by zero", EXCEPTION_INT_DIVIDE_BY_ZERO, true},
        {"an application code", kHostCode, true},
        {"debug output", DBG_PRINTEXCEPTION_C, false},
        {"wide debug output", DBG_PRINTEXCEPTION_WIDE_C, false},
        {"thread naming", 0x406D1388, false},
        {"a console control event", DBG_CONTROL_C, false},
        {"an informational code of an application", 0x60484F53, false},
        {"a breakpoint", EXCEPTION_BREAKPOINT, false},
        {"a single step", EXCEPTION_SINGLE_STEP, false},
        {"a stack overflow", EXCEPTION_STACK_OVERFLOW, false},
        {"a heap found corrupt (STATUS_HEAP_CORRUPTION)", 0xC0000374, false},
        {"an invalid handle under strict handle checks (STATUS_INVALID_HANDLE)", 0xC0000008, false},
    };
    for (const auto& c : kCodes) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orbnet::platform::guard_absorbs(c.code), c.absorbed);
    }
}

// The 32-bit guard links a frame into the thread's exception chain: the
// chain must be as it was after the guards are gone. The 64-bit guard
// leaves nothing behind to look at.
TEST(WinFaultGuard, InnerGuardTakesItsFaultAndTheOuterBodyGoesOn) {
#if !defined(__x86_64__)
    EXCEPTION_REGISTRATION_RECORD* const before = orbnet::platform::chain_head();
#endif
    struct Outer {
        bool inner_finished = true;
        bool after_inner = false;
    } outer;
    bool finished = orbnet::platform::run_guarded(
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
#if !defined(__x86_64__)
    EXPECT_EQ(orbnet::platform::chain_head(), before);
#endif
}

// A guard page the guard took a fault on is a guard page again when the
// guarded call returns, whether the body is the DLL's export or any other:
// a bad pointer into another thread's stack guard page leaves that thread
// its stack growth. The page here is the second of two, so that a record
// can also run onto it from a plain page, which stays as it was.
bool guarded(const void* p) {
    MEMORY_BASIC_INFORMATION info{};
    return ::VirtualQuery(p, &info, sizeof info) == sizeof info && (info.Protect & PAGE_GUARD) != 0;
}

// Two committed read-write pages, released at the end; guard() makes the
// second a guard page (again) for the next case.
class TwoPages {
public:
    TwoPages()
        : pages_(static_cast<char*>(::VirtualAlloc(nullptr, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE))) {}
    ~TwoPages() {
        if (pages_) ::VirtualFree(pages_, 0, MEM_RELEASE);
    }
    TwoPages(const TwoPages&) = delete;
    TwoPages& operator=(const TwoPages&) = delete;

    bool made() const { return pages_ != nullptr; }
    char* guard_page() const { return pages_ + 4096; }
    bool guard() const {
        DWORD old = 0;
        return ::VirtualProtect(guard_page(), 4096, PAGE_READWRITE | PAGE_GUARD, &old) != 0;
    }
    // After a case: the second page a read-write guard page still, the
    // first still a plain page.
    void expect_guard_kept() const {
        EXPECT_TRUE(guarded(guard_page())) << "the page lost its guard";
        EXPECT_FALSE(guarded(pages_)) << "the plain page became a guard page";
        MEMORY_BASIC_INFORMATION info{};
        ASSERT_EQ(::VirtualQuery(guard_page(), &info, sizeof info), sizeof info);
        EXPECT_EQ(info.Protect & ~DWORD{PAGE_GUARD}, DWORD{PAGE_READWRITE}) << "the rest of its protection changed";
    }

private:
    char* const pages_;
};

TEST(WinFaultGuard, AGuardPageIsGuardedAgainAfterTheFault) {
    const TwoPages pages;
    ASSERT_TRUE(pages.made());
    const struct {
        const char* name;
        bool (*failed)(char* guard_page);  // the call gave its failure result
    } kCases[] = {
        {"a write in a guarded body", [](char* g) { return !run_fault(Fault{write_to, g}); }},
        {"a read in a guarded body", [](char* g) { return !run_fault(Fault{read_from, g}); }},
        {"a read eight frames down", [](char* g) { return !run_fault(Fault{write_deep_down, g}); }},
        {"FillAddr, the record on the page",
         [](char* g) { return FillAddr(reinterpret_cast<OrbNetAddr*>(g), "host", 1) == 1; }},
        {"FillAddr, a record that runs onto the page",
         [](char* g) { return FillAddr(reinterpret_cast<OrbNetAddr*>(g - 16), "host", 1) == 1; }},
        {"OrbNetGetFullHostName, the out-buffer on the page",
         [](char* g) { return OrbNetGetFullHostName("localhost", g) == 0; }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(pages.guard());
        ASSERT_TRUE(guarded(pages.guard_page()));
        EXPECT_TRUE(c.failed(pages.guard_page()));
        ASSERT_NO_FATAL_FAILURE(pages.expect_guard_kept());
    }
}

// A transfer whose buffer holds a guard page gives its failure result
// without handing the buffer to the system, whose own touch inside the
// call would take the guard off and fail the call with no exception for
// the guard to see (receives under wine; every transfer on Windows, where
// the kernel reads a send's data too). The page stays a guard page, and
// nothing was taken or sent: the data queued before the receive is still
// there, the peer gets no byte of a refused send, the endpoint still
// works. Each transfer runs once with its buffer on the page and once
// from the plain page onto it.
constexpr int kTransferSize = 64;

std::vector<char> queued_bytes() { return orbtest::pattern(kTransferSize, 3); }

// The peer's side has arrived: the receive after the wait has it to write.
void wait_queued(orbnet::platform::Socket s) {
    ASSERT_EQ(orbnet::platform::wait_readable(s, 5000), orbnet::platform::Ready::yes);
}

bool connected(const orbtest::RawPeerPair& pair) {
    return pair.client != ORBNET_FAILED && pair.client != ORBNET_TIMED_OUT && pair.peer.sock != orbnet::platform::kNoSocket;
}

void stream_receive(char* at, bool whole) {
    orbtest::RawPeerPair pair;
    ASSERT_TRUE(connected(pair));
    const auto data = queued_bytes();
    ASSERT_TRUE(pair.peer.send_all(data.data(), data.size()));
    wait_queued(pair.client->socket);
    EXPECT_EQ(whole ? OrbNetRecvBuffer(pair.client, at, kTransferSize, 5) : OrbNetRecv(pair.client, at, kTransferSize, 5),
              -1);
    std::vector<char> got(data.size());
    EXPECT_EQ(OrbNetRecvBuffer(pair.client, got.data(), kTransferSize, 5), kTransferSize) << "the data was taken";
    EXPECT_EQ(got, data);
}

void stream_send(char* at, bool whole) {
    orbtest::RawPeerPair pair;
    ASSERT_TRUE(connected(pair));
    EXPECT_EQ(whole ? OrbNetSendBuffer(pair.client, at, kTransferSize, 5) : OrbNetSend(pair.client, at, kTransferSize, 5),
              -1);
    ASSERT_EQ(OrbNetSendBuffer(pair.client, "after", 5, 5), 5);
    char got[5] = {};
    ASSERT_TRUE(pair.peer.recv_all(got, sizeof got, 5));
    EXPECT_EQ(std::string(got, sizeof got), "after") << "bytes of the refused send arrived";
}

void datagram_receive(char* at) {
    orbtest::DgEndpoint endpoint;
    orbtest::RawDatagram peer;
    ASSERT_NE(endpoint.handle, ORBNET_FAILED);
    ASSERT_NE(peer.sock, orbnet::platform::kNoSocket);
    const auto data = queued_bytes();
    ASSERT_TRUE(peer.send_to(endpoint.port, data.data(), data.size()));
    wait_queued(endpoint.handle->socket);
    OrbNetAddr from{};
    EXPECT_EQ(OrbNetDgRecv(endpoint.handle, at, kTransferSize, &from, 5), -1);
    std::vector<char> got(data.size());
    EXPECT_EQ(OrbNetDgRecv(endpoint.handle, got.data(), kTransferSize, &from, 5), kTransferSize)
        << "the datagram was taken";
    EXPECT_EQ(got, data);
}

void datagram_send(char* at) {
    orbtest::RawDatagram peer;
    ASSERT_NE(peer.sock, orbnet::platform::kNoSocket);
    const OrbNetAddr to = orbtest::addr("127.0.0.1", peer.port);
    EXPECT_EQ(OrbNetDgSend(to, at, kTransferSize), -1);
    ASSERT_EQ(OrbNetDgSend(to, "after", 5), 5);
    char got[kTransferSize] = {};
    EXPECT_EQ(peer.receive(got, sizeof got, 5), 5) << "the refused datagram arrived";
    EXPECT_EQ(std::string(got, 5), "after");
}

TEST(WinFaultGuard, ATransferWithAGuardPageFailsAndLeavesItGuarded) {
    const TwoPages pages;
    ASSERT_TRUE(pages.made());
    const struct {
        const char* name;
        void (*run)(char* at);
    } kCases[] = {
        {"OrbNetRecv", [](char* at) { stream_receive(at, false); }},
        {"OrbNetRecvBuffer", [](char* at) { stream_receive(at, true); }},
        {"OrbNetDgRecv", datagram_receive},
        {"OrbNetSend", [](char* at) { stream_send(at, false); }},
        {"OrbNetSendBuffer", [](char* at) { stream_send(at, true); }},
        {"OrbNetDgSend", datagram_send},
    };
    const struct {
        const char* name;
        int offset;  // from the guard page's start
    } kPlaces[] = {{"the buffer on the page", 0}, {"a buffer running onto the page", -16}};
    for (const auto& c : kCases) {
        for (const auto& place : kPlaces) {
            SCOPED_TRACE(std::string(c.name) + ", " + place.name);
            ASSERT_TRUE(pages.guard());
            c.run(pages.guard_page() + place.offset);
            ASSERT_NO_FATAL_FAILURE(pages.expect_guard_kept());
        }
    }
}

// Runs round(i, fault) 300 times on each of four threads at once, every
// other round a fault, the threads out of step, and adds up what went
// wrong: what the rounds report, and on 32-bit a thread whose exception
// chain is not as it found it.
int wrong_on_faulting_threads(int (*round)(int i, bool fault)) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&wrong, round, t] {
#if !defined(__x86_64__)
            EXCEPTION_REGISTRATION_RECORD* const before = orbnet::platform::chain_head();
#endif
            for (int i = 0; i < kRounds; ++i) wrong += round(i, (i + t) % 2 == 0);
#if !defined(__x86_64__)
            if (orbnet::platform::chain_head() != before) ++wrong;
#endif
        });
    }
    for (std::thread& th : threads) th.join();
    return wrong.load();
}

// Threads faulting at once, each in its own guards: every fault stays on
// its thread (and on 32-bit each thread's exception chain is as it found it).
TEST(WinFaultGuard, ThreadsFaultIndependently) {
    EXPECT_EQ(wrong_on_faulting_threads([](int i, bool fault) {
                  int value = 0;
                  // Near and deep faults alike.
                  auto* const body = (i / 2) % 2 == 0 ? write_to : write_deep_down;
                  int wrong = 0;
                  if (run_fault(Fault{body, fault ? orbtest::noaccess_page() : &value}) == fault) ++wrong;
                  if (!fault && value != 1) ++wrong;
                  return wrong;
              }),
              0);
}

// The same through the shipped DLL: threads passing bad and good records
// at once each get their own result.
TEST(WinFaultGuard, ThreadsFaultIndependentlyInTheDll) {
    EXPECT_EQ(wrong_on_faulting_threads([](int, bool fault) {
                  OrbNetAddr record{};
                  auto* const target = fault ? static_cast<OrbNetAddr*>(orbtest::noaccess_page()) : &record;
                  int wrong = 0;
                  if (FillAddr(target, "127.0.0.1", 7) != (fault ? 1 : 0)) ++wrong;
                  if (!fault && record.port != 7) ++wrong;
                  return wrong;
              }),
              0);
}

}  // namespace
