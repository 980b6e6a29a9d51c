// The process's CPUs through its affinity mask (one processor group: at
// most as many CPUs as the mask has bits).
#include <windows.h>

#include "cpus.h"

namespace bench {

std::vector<int> allowed_cpus() {
    DWORD_PTR process = 0, system = 0;
    if (!::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system)) return {};
    std::vector<int> cpus;
    for (int cpu = 0; cpu < static_cast<int>(8 * sizeof process); ++cpu)
        if (process >> cpu & 1) cpus.push_back(cpu);
    return cpus;
}

void pin_current_thread(int cpu) { ::SetThreadAffinityMask(::GetCurrentThread(), static_cast<DWORD_PTR>(1) << cpu); }

}  // namespace bench
