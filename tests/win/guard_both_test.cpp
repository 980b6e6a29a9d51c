// What the fault guard promises on 32-bit and 64-bit Windows alike.
#include <gtest/gtest.h>

#include <stdexcept>

#include "fault_bodies.h"
#include "frame/guard.h"
#if !defined(__x86_64__)
#include "platform/win/exception_chain.h"
#endif

namespace {

using namespace wintest;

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

}  // namespace
