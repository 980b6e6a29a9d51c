// The fault guard: bad caller pointers inside guarded operations become
// their failure results; faults elsewhere still reach the host.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/support.h"

#if defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#    define ORBNET_TEST_SANITIZED 1
#  endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define ORBNET_TEST_SANITIZED 1
#endif

using orbtest::addr;

namespace {

struct BadPointer {
    const char* name;
    void* (*make)();
};

const BadPointer kBadPointers[] = {
    {"null", [] { return static_cast<void*>(nullptr); }},
    {"unmapped", orbtest::unmapped_page},
    {"no access", orbtest::noaccess_page},
};

// One guarded operation called with a bad pointer p, returning whether it
// gave its failure result.
struct Operation {
    const char* name;
    std::function<bool(void* p, OrbNetHandle live)> fails;
};

const std::vector<Operation>& operations() {
    static const std::vector<Operation> ops = {
        {"FillAddr record", [](void* p, OrbNetHandle) { return FillAddr(static_cast<OrbNetAddr*>(p), "h", 1) == 1; }},
        {"FillAddr host", [](void* p, OrbNetHandle) {
             OrbNetAddr a{};
             return p == nullptr ? FillAddr(&a, nullptr, 1) == 0 : FillAddr(&a, static_cast<char*>(p), 1) == 1;
         }},
        {"constr_name out", [](void* p, OrbNetHandle) {
             return constr_name(static_cast<struct sockaddr_in*>(p), "127.0.0.1", 1) == 0;
         }},
        {"constr_name host", [](void* p, OrbNetHandle) {
             unsigned char out[16];
             int r = constr_name(reinterpret_cast<struct sockaddr_in*>(out), static_cast<char*>(p), 1);
             return p == nullptr ? r == 1 : r == 0;  // a null host is the any-address
         }},
        {"GetFullHostName host", [](void* p, OrbNetHandle) {
             char out[1025];
             return OrbNetGetFullHostName(static_cast<char*>(p), out) == 0;
         }},
        {"GetFullHostName out", [](void* p, OrbNetHandle) {
             return OrbNetGetFullHostName("localhost", static_cast<char*>(p)) == 0;
         }},
        {"GetConnectedHostName handle", [](void* p, OrbNetHandle) {
             char out[16];
             return OrbNetGetConnectedHostName(static_cast<OrbNetHandle>(p), out) == 0;
         }},
        {"GetConnectedHostName out", [](void* p, OrbNetHandle live) {
             return OrbNetGetConnectedHostName(live, static_cast<char*>(p)) == 0;
         }},
        {"GetConnectedHostIP handle", [](void* p, OrbNetHandle) {
             uint32_t ip;
             return OrbNetGetConnectedHostIP(static_cast<OrbNetHandle>(p), &ip) == 0;
         }},
        {"GetConnectedHostIP out", [](void* p, OrbNetHandle live) {
             return OrbNetGetConnectedHostIP(live, static_cast<uint32_t*>(p)) == 0;
         }},
        {"ServerWaitForConnection handle", [](void* p, OrbNetHandle) {
             return OrbNetServerWaitForConnection(static_cast<OrbNetHandle>(p), 0) == nullptr;
         }},
        {"Recv handle", [](void* p, OrbNetHandle) {
             char b[4];
             return OrbNetRecv(static_cast<OrbNetHandle>(p), b, 4, 1) == -1;
         }},
        {"Send handle", [](void* p, OrbNetHandle) {
             return OrbNetSend(static_cast<OrbNetHandle>(p), "abcd", 4, 1) == -1;
         }},
        {"SendBuffer handle", [](void* p, OrbNetHandle) {
             return OrbNetSendBuffer(static_cast<OrbNetHandle>(p), "abcd", 4, 1) == -1;
         }},
        {"RecvBuffer handle", [](void* p, OrbNetHandle) {
             char b[4];
             return OrbNetRecvBuffer(static_cast<OrbNetHandle>(p), b, 4, 1) == -1;
         }},
        {"DgRecv handle", [](void* p, OrbNetHandle) {
             char b[4];
             return OrbNetDgRecv(static_cast<OrbNetHandle>(p), b, 4, nullptr, 0) == -1;
         }},
        {"release operations", [](void* p, OrbNetHandle) {
             OrbNetCloseConnection(static_cast<OrbNetHandle>(p));
             OrbNetServerStop(static_cast<OrbNetHandle>(p));
             OrbNetServerDgStop(static_cast<OrbNetHandle>(p));
             return true;  // returned at all
         }},
    };
    return ops;
}

TEST(FaultGuard, BadPointersBecomeFailureResults) {
#ifdef ORBNET_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizer owns SIGSEGV in this build";
#endif
    orbtest::Listener live;
    ASSERT_NE(live.handle, nullptr);
    const int handles_before = orbtest::open_handle_count();
    for (const BadPointer& bad : kBadPointers) {
        for (const Operation& op : operations()) {
            SCOPED_TRACE(std::string(op.name) + " with a " + bad.name + " pointer");
            EXPECT_TRUE(op.fails(bad.make(), live.handle));
        }
    }
    EXPECT_EQ(orbtest::open_handle_count(), handles_before);
}

TEST(FaultGuard, GuardedCallsStillWorkAfterFaults) {
#ifdef ORBNET_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizer owns SIGSEGV in this build";
#endif
    for (int i = 0; i < 100; ++i) ASSERT_EQ(FillAddr(nullptr, "h", 1), 1);
    OrbNetAddr a{};
    EXPECT_EQ(FillAddr(&a, "host", 5), 0);
    EXPECT_STREQ(a.host, "host");
}

#ifndef _WIN32
// Faults outside guarded calls are not the library's: they reach the
// handler the host had before the library came, or the default action.
TEST(FaultGuardDeathTest, FaultOutsideAGuardedCallKeepsItsDefaultAction) {
#ifdef ORBNET_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizer owns SIGSEGV in this build";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            FillAddr(nullptr, "h", 1);  // the guard is in place now
            *static_cast<volatile int*>(orbtest::noaccess_page()) = 1;
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

void host_handler(int) { std::_Exit(42); }

TEST(FaultGuardDeathTest, FaultOutsideAGuardedCallReachesTheHostsHandler) {
#ifdef ORBNET_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizer owns SIGSEGV in this build";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::signal(SIGSEGV, host_handler);
            FillAddr(nullptr, "h", 1);
            *static_cast<volatile int*>(orbtest::noaccess_page()) = 1;
        },
        ::testing::ExitedWithCode(42), "");
}
#endif

}  // namespace
