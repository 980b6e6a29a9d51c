// What the fault guard promises on 32-bit and 64-bit Windows alike.
#include <gtest/gtest.h>

#include <stdexcept>

#include "fault_bodies.h"
#include "frame/guard.h"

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

}  // namespace
