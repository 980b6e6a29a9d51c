// The wait at the end of every Windows test program (exit_win.cpp), for a
// program that ends itself another way.
#pragma once

namespace orbtest {

// Returns once every thread the system lists for this process has started
// running (bounded: 30 s, then it says so and returns).
void wait_for_starting_threads();

}  // namespace orbtest
