// A fault inside an opener after its socket exists (a bad pointer reaching
// a system call, here raised by the call itself in the table of system
// calls) ends the opener with its failure result and closes that socket:
// nothing is left open, neither the socket nor a record holding it.
#include <functional>
#include <utility>

#ifdef _WIN32
#include "platform/win/calls.h"
#else
#include "platform/posix/calls.h"
#endif
#include "support/support.h"

namespace orbtest {
namespace {

using platform::SystemCalls;
using platform::sys;

bool g_faulted = false;

// While it lives, the table's entry Member touches a page that faults
// instead of making its call.
template <auto Member>
struct FaultIn;

template <class R, class... A, R (*SystemCalls::*Member)(A...)>
struct FaultIn<Member> {
    static inline R (*saved)(A...) = nullptr;
    static R call(A...) {
        g_faulted = true;
        *static_cast<volatile int*>(unmapped_page()) = 1;
        return R{};
    }
    FaultIn() { saved = std::exchange(sys.*Member, call); }
    ~FaultIn() { sys.*Member = saved; }
    FaultIn(const FaultIn&) = delete;
    FaultIn& operator=(const FaultIn&) = delete;
};

// Runs open with the entry faulting; true when the opener gave its failure.
template <auto Member>
bool fails_with_fault_in(const std::function<bool()>& open) {
    FaultIn<Member> fault;
    return open();
}

bool failed(OrbNetHandle h) {
    if (h == ORBNET_FAILED) return true;
    if (h != ORBNET_TIMED_OUT && h != ORBNET_INVALID) OrbNetCloseConnection(h);
    return false;
}

TEST(OpenerFault, ClosesTheSocketTheOpenerMade) {
    Listener listener;
    ASSERT_NE(listener.handle, nullptr);
    RawDatagram receiver;
    ASSERT_NE(receiver.sock, platform::kNoSocket);
    const OrbNetAddr to_listener = addr("127.0.0.1", listener.port);
    const OrbNetAddr any_port = addr("127.0.0.1", 0);
    const auto connect = [&] { return failed(OrbNetConnect(to_listener, 5)); };
    const auto start = [&] { return failed(OrbNetServerStart(any_port)); };
    const auto dg_start = [&] {
        OrbNetHandle h = OrbNetServerDgStart(any_port);
        if (h == ORBNET_FAILED) return true;
        OrbNetServerDgStop(h);
        return false;
    };
    const auto dg_send = [&] { return OrbNetDgSend(addr("127.0.0.1", receiver.port), "x", 1) == -1; };
    // The accept's connection is queued before the count, so the count
    // after shows whether the accepted socket was closed.
    RawPeer queued;
    const auto accept = [&] {
        queued = raw_connect(listener.port);
        return failed(OrbNetServerWaitForConnection(listener.handle, 5));
    };

    const struct {
        const char* name;
        std::function<bool()> fails;
    } cases[] = {
        {"OrbNetConnect, in connect", [&] { return fails_with_fault_in<&SystemCalls::connect>(connect); }},
        {"OrbNetConnect, in tuning the connection",
         [&] { return fails_with_fault_in<&SystemCalls::setsockopt>(connect); }},
        {"OrbNetServerStart, in bind", [&] { return fails_with_fault_in<&SystemCalls::bind>(start); }},
        {"OrbNetServerStart, in listen", [&] { return fails_with_fault_in<&SystemCalls::listen>(start); }},
        {"OrbNetServerWaitForConnection, in tuning the accepted connection",
         [&] { return fails_with_fault_in<&SystemCalls::setsockopt>(accept); }},
        {"OrbNetServerDgStart, in bind", [&] { return fails_with_fault_in<&SystemCalls::bind>(dg_start); }},
        {"OrbNetDgSend, in sendto", [&] { return fails_with_fault_in<&SystemCalls::sendto>(dg_send); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        queued = RawPeer();
        const int before = open_handle_count();
        g_faulted = false;
        EXPECT_TRUE(c.fails());
        EXPECT_TRUE(g_faulted) << "the entry was not called";
        queued.close();
        EXPECT_EQ(open_handle_count(), before) << "a socket was left open";
    }
}

}  // namespace
}  // namespace orbtest
