// The fault guard: bad caller pointers and handles inside guarded
// operations become their failure results; faults elsewhere still reach the
// host.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/export_cases.h"
#include "support/leak_check.h"
#include "support/support.h"

// ORBNET_TEST_SANITIZE_* come from the build (see tests/CMakeLists.txt).
#if defined(ORBNET_TEST_SANITIZE_ADDRESS) || defined(ORBNET_TEST_SANITIZE_THREAD)
#  define ORBNET_TEST_SANITIZED 1
#endif

using orbtest::addr;

namespace {

// Values a careless or hostile caller may pass for a pointer or a handle.
struct BadValue {
    const char* id;  // the case's name
    const char* name;
    void* (*make)();
    // The handle sentinels: as a plain pointer they are addresses whose
    // ranges wrap round the top of memory.
    bool sentinel;
    // Why this system has no such value, or null.
    const char* absent;
};
void PrintTo(const BadValue& v, std::ostream* os) { *os << v.name; }

#ifdef _WIN32
// A view of a file mapping never reaches past its section, and a section
// never past its file (a mapped file cannot be cut short), so Windows has
// no page whose touch is what a bus error is on Linux.
constexpr const char* kNoPagePastFileEnd = "Windows maps no page past a file's end: a view stays inside its file";
#else
constexpr const char* kNoPagePastFileEnd = nullptr;
#endif

const BadValue kBadValues[] = {
    {"Null", "null", [] { return static_cast<void*>(nullptr); }, false, nullptr},
    {"HandleMinus1", "the handle value -1", [] { return reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)); },
     true, nullptr},
    {"HandleMinus2", "the handle value -2", [] { return reinterpret_cast<void*>(static_cast<std::intptr_t>(-2)); },
     true, nullptr},
    {"UnmappedPage", "an unmapped page", orbtest::unmapped_page, false, nullptr},
    {"PageWithoutAccess", "a page without access", orbtest::noaccess_page, false, nullptr},
    // A bus error (SIGBUS), not a segmentation fault, on Linux.
    {"PagePastAFilesEnd", "a page of a shared file mapping past the file's end", orbtest::page_past_file_end, false,
     kNoPagePastFileEnd},
};

// Live endpoints for the operations whose other arguments must be good, and
// something waiting on them, so that a receive gets as far as copying into
// the bad buffer instead of waiting out its limit.
struct Live {
    orbtest::Pair pair;
    OrbNetHandle dg = nullptr;
    int dg_port = 0;
    Live() {
        dg = OrbNetServerDgStart(addr("127.0.0.1", 0));
        if (dg) dg_port = orbtest::local_port(dg);
    }
    ~Live() { OrbNetServerDgStop(dg); }
    Live(const Live&) = delete;
    Live& operator=(const Live&) = delete;
    bool ready() const { return pair.server && pair.server != ORBNET_TIMED_OUT && dg; }
    void stream_waiting() { OrbNetSend(pair.server, "data", 4, 1); }
    void datagram_waiting() { OrbNetDgSend(addr("127.0.0.1", dg_port), "data", 4); }
};

// What the bad argument stands for.
enum class Arg {
    handle,    // an endpoint handle
    bytes,     // bytes or text the library reads, or a transfer buffer
    record,    // a typed record the library writes into
    text_out,  // a buffer the library copies text into
};

// One export called with a bad value p in one argument, returning whether it
// gave its failure result.
struct Operation {
    const char* name;
    Arg arg;
    std::function<bool(void* p, Live& live)> fails;
};

OrbNetHandle as_handle(void* p) { return static_cast<OrbNetHandle>(p); }
char* as_text(void* p) { return static_cast<char*>(p); }

const std::vector<Operation>& operations() {
    static const std::vector<Operation> ops = {
        {"FillAddr record", Arg::record, [](void* p, Live&) {
             return FillAddr(static_cast<OrbNetAddr*>(p), "h", 1) == 1;
         }},
        {"FillAddr host", Arg::bytes, [](void* p, Live&) {
             OrbNetAddr a{};
             // A null host is the one refusal that reports 0 (record untouched).
             return p == nullptr ? FillAddr(&a, nullptr, 1) == 0 && a.port == 0 : FillAddr(&a, as_text(p), 1) == 1;
         }},
        {"constr_name out", Arg::record, [](void* p, Live&) {
             return constr_name(static_cast<struct sockaddr_in*>(p), "127.0.0.1", 1) == 0;
         }},
        {"constr_name host", Arg::bytes, [](void* p, Live&) {
             unsigned char out[16];
             int r = constr_name(reinterpret_cast<struct sockaddr_in*>(out), as_text(p), 1);
             return p == nullptr ? r == 1 : r == 0;  // a null host is the any-address
         }},
        {"GetFullHostName host", Arg::bytes, [](void* p, Live&) {
             char out[1025];
             return OrbNetGetFullHostName(as_text(p), out) == 0;
         }},
        {"GetFullHostName out", Arg::text_out, [](void* p, Live&) {
             return OrbNetGetFullHostName("localhost", as_text(p)) == 0;
         }},
        {"GetConnectedHostName handle", Arg::handle, [](void* p, Live&) {
             char out[16];
             return OrbNetGetConnectedHostName(as_handle(p), out) == 0;
         }},
        {"GetConnectedHostName out", Arg::text_out, [](void* p, Live& live) {
             return OrbNetGetConnectedHostName(live.pair.client, as_text(p)) == 0;
         }},
        {"GetConnectedHostIP handle", Arg::handle, [](void* p, Live&) {
             uint32_t ip;
             return OrbNetGetConnectedHostIP(as_handle(p), &ip) == 0;
         }},
        {"GetConnectedHostIP out", Arg::record, [](void* p, Live& live) {
             return OrbNetGetConnectedHostIP(live.pair.client, static_cast<uint32_t*>(p)) == 0;
         }},
        {"ServerWaitForConnection handle", Arg::handle, [](void* p, Live&) {
             return OrbNetServerWaitForConnection(as_handle(p), 0) == nullptr;
         }},
        {"Recv handle", Arg::handle, [](void* p, Live&) {
             char b[4];
             return OrbNetRecv(as_handle(p), b, 4, 1) == -1;
         }},
        {"Recv buffer", Arg::bytes, [](void* p, Live& live) {
             live.stream_waiting();
             return OrbNetRecv(live.pair.client, as_text(p), 4, 1) == -1;
         }},
        {"RecvBuffer handle", Arg::handle, [](void* p, Live&) {
             char b[4];
             return OrbNetRecvBuffer(as_handle(p), b, 4, 1) == -1;
         }},
        {"RecvBuffer buffer", Arg::bytes, [](void* p, Live& live) {
             live.stream_waiting();
             return OrbNetRecvBuffer(live.pair.client, as_text(p), 4, 1) == -1;
         }},
        {"Send handle", Arg::handle, [](void* p, Live&) {
             return OrbNetSend(as_handle(p), "abcd", 4, 1) == -1;
         }},
        {"Send data", Arg::bytes, [](void* p, Live& live) {
             return OrbNetSend(live.pair.client, as_text(p), 4, 1) == -1;
         }},
        {"SendBuffer handle", Arg::handle, [](void* p, Live&) {
             return OrbNetSendBuffer(as_handle(p), "abcd", 4, 1) == -1;
         }},
        {"SendBuffer data", Arg::bytes, [](void* p, Live& live) {
             return OrbNetSendBuffer(live.pair.client, p, 4, 1) == -1;
         }},
        {"SendRetCode handle", Arg::handle, [](void* p, Live&) { return OrbNetSendRetCode(as_handle(p), 3) == -1; }},
        {"RecvRetCode handle", Arg::handle, [](void* p, Live&) { return OrbNetRecvRetCode(as_handle(p)) == -1; }},
        {"DgRecv handle", Arg::handle, [](void* p, Live&) {
             char b[4];
             return OrbNetDgRecv(as_handle(p), b, 4, nullptr, 0) == -1;
         }},
        {"DgRecv buffer", Arg::bytes, [](void* p, Live& live) {
             live.datagram_waiting();
             return OrbNetDgRecv(live.dg, as_text(p), 4, nullptr, 2) == -1;
         }},
        {"DgRecv sender report", Arg::record, [](void* p, Live& live) {
             live.datagram_waiting();
             char b[4];
             // A null report is allowed: the datagram is received.
             int r = OrbNetDgRecv(live.dg, b, 4, static_cast<OrbNetAddr*>(p), 2);
             return p == nullptr ? r == 4 : r == -1;
         }},
        {"DgSend data", Arg::bytes, [](void* p, Live& live) {
             return OrbNetDgSend(addr("127.0.0.1", live.dg_port), p, 4) == -1;
         }},
        {"CloseConnection ServerStop ServerDgStop handle", Arg::handle, [](void* p, Live&) {
             OrbNetCloseConnection(as_handle(p));
             OrbNetServerStop(as_handle(p));
             OrbNetServerDgStop(as_handle(p));
             return true;  // returned at all
         }},
    };
    return ops;
}

// Why a case cannot run in this build, or null: the handle sentinels
// passed as plain pointers in sanitizer builds: the sanitizers judge such
// an address before the library touches it, and end the test with their
// own report where the guard would have turned the fault into a failure.
const char* cannot_run(const BadValue& bad, const Operation& op) {
    if (!bad.sentinel) return nullptr;
#ifdef ORBNET_TEST_SANITIZE_UNDEFINED
    if (op.arg == Arg::record) return "UndefinedBehaviorSanitizer reports the misaligned record pointer first";
#endif
#ifdef ORBNET_TEST_SANITIZE_ADDRESS
    if (op.arg == Arg::text_out) return "AddressSanitizer reports the copy's range wrapping round memory first";
#endif
    (void)op;
    return nullptr;
}

// Every export that takes a pointer or a handle has its operation above.
TEST(FaultGuard, OperationsCoverEveryExportTakingAPointerOrAHandle) {
    std::vector<std::string> names;
    for (const Operation& op : operations()) names.push_back(op.name);
    const char* const kByValue = "takes no pointer and no handle: numbers and records by value";
    EXPECT_EQ(orbtest::check_against_exports(names,
                                    {
                                        {"OrbNetInit", kByValue},
                                        {"OrbNetDone", kByValue},
                                        {"OrbNetReadToFile", "a placeholder: reads no argument"},
                                        {"OrbNetSendFile", "a placeholder: reads no argument"},
                                        {"OrbNetIP2Name", kByValue},
                                        {"OrbNetConnect", kByValue},
                                        {"OrbNetServerStart", kByValue},
                                        {"OrbNetServerDgStart", kByValue},
                                    }),
              "");
}

class BadValues : public ::testing::TestWithParam<BadValue> {};

TEST_P(BadValues, BecomeTheFailureResultOfEveryOperation) {
    const BadValue& bad = GetParam();
    if (bad.absent) GTEST_SKIP() << bad.absent;
    void* const value = bad.make();
    if (!value && bad.make == orbtest::unmapped_page) GTEST_SKIP() << orbtest::kNoUnmappedPage;
    ASSERT_TRUE(value || std::strcmp(bad.id, "Null") == 0) << bad.name << " could not be made";
    Live live;
    ASSERT_TRUE(live.ready());
    const int handles_before = orbtest::open_handle_count();
    std::vector<std::string> skipped;
    for (const Operation& op : operations()) {
        if (const char* why = cannot_run(bad, op)) {
            skipped.push_back(std::string(op.name) + ": " + why);
            continue;
        }
        SCOPED_TRACE(op.name);
        EXPECT_TRUE(op.fails(value, live));
    }
    EXPECT_EQ(orbtest::open_handle_count(), handles_before) << "no descriptor gained or lost";
    // The live endpoints still work after all of it.
    char text[16];
    EXPECT_EQ(OrbNetGetConnectedHostName(live.pair.client, text), 1);
    EXPECT_EQ(OrbNetSendRetCode(live.pair.client, 77), 40);
    char drain[256];
    EXPECT_GT(OrbNetRecv(live.pair.client, drain, sizeof drain, 1), 0);  // what the bad buffers left
    for (const std::string& s : skipped) std::printf("[  SKIP    ] not run in this build: %s\n", s.c_str());
}

INSTANTIATE_TEST_SUITE_P(FaultGuard, BadValues, ::testing::ValuesIn(kBadValues),
                         [](const ::testing::TestParamInfo<BadValue>& i) { return std::string(i.param.id); });

// Host text longer than an address record holds, through every export
// that takes host text: refused with the failure result, nothing written
// past a buffer, no socket left behind.
TEST(FaultGuard, OverlongHostTextIsRefused) {
    OrbNetAddr unterminated;
    std::memset(unterminated.host, 'c', sizeof unterminated.host);
    unterminated.port = 1;
    OrbNetAddr longest_name = addr(std::string(1023, 'd').c_str(), 1);  // fits, resolves to nothing

    const int handles_before = orbtest::open_handle_count();
    // 1024 characters leave a record no room for the NUL but still fit the
    // 1025 bytes the header says suffice for a full host name; more do not.
    for (std::size_t length : {std::size_t{1024}, std::size_t{1025}, std::size_t{4096}}) {
        SCOPED_TRACE(length);
        const std::string text(length, 'a');
        OrbNetAddr record = addr("untouched", 9);
        EXPECT_EQ(FillAddr(&record, text.c_str(), 1), 1);
        EXPECT_STREQ(record.host, "untouched");
        EXPECT_EQ(record.port, 9);

        unsigned char out[16];
        EXPECT_EQ(constr_name(reinterpret_cast<struct sockaddr_in*>(out), text.c_str(), 1), 0);

        // The guard bytes after the 1025 must stay as they are.
        char name[1025 + 16];
        std::memset(name, 'z', sizeof name);
        if (length <= 1024) {
            EXPECT_EQ(OrbNetGetFullHostName(text.c_str(), name), 1);
            EXPECT_EQ(name, text) << "no such host: the text itself";
        } else {
            EXPECT_EQ(OrbNetGetFullHostName(text.c_str(), name), 0);
            EXPECT_EQ(name[0], 'z') << "nothing written";
        }
        EXPECT_EQ(std::string(name + 1025, 16), std::string(16, 'z'));
    }
    for (const OrbNetAddr* a : {&unterminated, &longest_name}) {
        SCOPED_TRACE(a == &unterminated ? "unterminated host field" : "1023-character host");
        EXPECT_EQ(OrbNetConnect(*a, 1), nullptr);
        EXPECT_EQ(OrbNetServerStart(*a), nullptr);
        EXPECT_EQ(OrbNetServerDgStart(*a), nullptr);
        EXPECT_EQ(OrbNetDgSend(*a, "x", 1), -1);
    }
    EXPECT_EQ(orbtest::open_handle_count(), handles_before);
}

TEST(FaultGuard, GuardedCallsStillWorkAfterFaults) {
    for (int i = 0; i < 100; ++i) ASSERT_EQ(FillAddr(static_cast<OrbNetAddr*>(orbtest::noaccess_page()), "h", 1), 1);
    OrbNetAddr a{};
    EXPECT_EQ(FillAddr(&a, "host", 5), 0);
    EXPECT_STREQ(a.host, "host");
}

// Each thread's fault returns to that thread's own guarded call.
TEST(FaultGuard, FaultsOnManyThreadsAtOnceStayOnTheirThreads) {
    constexpr int kThreads = 16;
    constexpr int kRounds = 200;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < kRounds; ++i) {
                OrbNetAddr a{};
                const std::string host = "h" + std::to_string(t);
                if (FillAddr(static_cast<OrbNetAddr*>(orbtest::noaccess_page()), host.c_str(), i) != 1) ++wrong[t];
                if (FillAddr(&a, host.c_str(), i) != 0 || host != a.host || a.port != i) ++wrong[t];
            }
        });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

#ifndef _WIN32
// Faults outside guarded calls are not the library's: they reach the
// handler the host had before the library came, or the default action.
TEST(FaultGuardDeathTest, FaultOutsideAGuardedCallKeepsItsDefaultAction) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto fault_outside = [] {
        FillAddr(nullptr, "h", 1);  // the guard is in place now
        FillAddr(static_cast<OrbNetAddr*>(orbtest::noaccess_page()), "h", 1);
        *static_cast<volatile int*>(orbtest::noaccess_page()) = 1;
    };
#ifdef ORBNET_TEST_SANITIZED
    // In an instrumented build the action in place before the library is
    // the sanitizer's report of the fault.
    EXPECT_DEATH(fault_outside(), "SEGV");
#else
    EXPECT_EXIT(fault_outside(), ::testing::KilledBySignal(SIGSEGV), "");
#endif
}

// The host's handlers, plain and with SA_SIGINFO, installed before the
// library's. The second exits with 42 only for the fault outside the guard
// with its own siginfo: a fault the guard took, passed on, or a siginfo
// lost on the way, gives 43.
char* g_outside_address = nullptr;
const void* g_reported_address = nullptr;  // g_outside_address as si_addr gives it
void host_handler(int) { std::_Exit(42); }
// Where the fault was, as the platform reports it: the address itself, but
// on IBM Z only its page, as the machine tells the kernel no more.
const void* reported_address(const char* address) {
#if defined(__s390__) || defined(__s390x__)
    const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(address) & ~(size - 1));
#else
    return address;
#endif
}
void host_siginfo_handler(int sig, siginfo_t* info, void*) {
    const bool its_own = sig == SIGSEGV && info && info->si_code > 0 && info->si_addr == g_reported_address;
    std::_Exit(its_own ? 42 : 43);
}

TEST(FaultGuardDeathTest, FaultOutsideAGuardedCallReachesTheHostsHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool siginfo : {false, true}) {
        SCOPED_TRACE(siginfo ? "SA_SIGINFO handler" : "plain handler");
        EXPECT_EXIT(
            {
                g_outside_address = static_cast<char*>(orbtest::noaccess_page()) + 64;
                g_reported_address = reported_address(g_outside_address);
                struct sigaction sa {};
                sigemptyset(&sa.sa_mask);
                if (siginfo) {
                    sa.sa_sigaction = host_siginfo_handler;
                    sa.sa_flags = SA_SIGINFO;
                } else {
                    sa.sa_handler = host_handler;
                }
                sigaction(SIGSEGV, &sa, nullptr);
                // A fault the guard takes, at the page's start; it installs
                // the library's handler first.
                FillAddr(static_cast<OrbNetAddr*>(orbtest::noaccess_page()), "h", 1);
                *static_cast<volatile char*>(g_outside_address) = 1;
            },
            ::testing::ExitedWithCode(42), "");
    }
}

// The guard takes only SIGSEGV and SIGBUS: the host's handlers for the
// other fault signals stay in place and get their signals.
void host_fpe_or_ill(int sig) { std::_Exit(sig == SIGFPE ? 43 : 44); }

TEST(FaultGuardDeathTest, HostsOwnSigfpeAndSigillHandlersKeepWorking) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (int sig : {SIGFPE, SIGILL}) {
        SCOPED_TRACE(sig);
        EXPECT_EXIT(
            {
                std::signal(sig, host_fpe_or_ill);
                FillAddr(static_cast<OrbNetAddr*>(orbtest::noaccess_page()), "h", 1);  // the guard is in place
                struct sigaction now {};
                sigaction(sig, nullptr, &now);
                if (now.sa_handler != host_fpe_or_ill) std::_Exit(1);
                std::raise(sig);
                std::_Exit(2);
            },
            ::testing::ExitedWithCode(sig == SIGFPE ? 43 : 44), "");
    }
}

struct sigaction g_library_action;

// A crash reporter installed after the library, passing faults on to the
// handler it found, with every signal blocked while it runs, as such tools do.
void reporter_in_front(int sig, siginfo_t* info, void* uctx) { g_library_action.sa_sigaction(sig, info, uctx); }

TEST(FaultGuardDeathTest, RepeatedFaultsThroughAHandlerThatBlocksSignals) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FillAddr(nullptr, "h", 1);  // installs the library's handler
            struct sigaction sa {};
            sa.sa_sigaction = reporter_in_front;
            sa.sa_flags = SA_SIGINFO;
            sigfillset(&sa.sa_mask);
            sigaction(SIGSEGV, &sa, &g_library_action);
            int failures = 0;
            for (int i = 0; i < 3; ++i) {
                failures += FillAddr(static_cast<OrbNetAddr*>(orbtest::noaccess_page()), "h", 1) == 1;
            }
            std::_Exit(failures == 3 ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "");
}
#endif

}  // namespace
