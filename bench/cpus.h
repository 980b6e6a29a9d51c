// The process's CPUs as each platform reports them (posix/cpus.cpp,
// win/cpus.cpp), for pinning the scenarios' threads.
#pragma once

#include <vector>

namespace bench {

// The CPUs the process may use, in ascending order; empty when unknown.
std::vector<int> allowed_cpus();

// Keeps the calling thread on `cpu` from now on.
void pin_current_thread(int cpu);

}  // namespace bench
