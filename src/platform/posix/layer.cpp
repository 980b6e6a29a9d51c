// The socket layer's start count, kept by the library itself.
// Why: docs/platform.md, "socket layer start".
#include <atomic>

#include "platform/posix/posix.h"

namespace orbnet::platform {
namespace {
std::atomic<long> g_starts{0};
}

int layer_start() {
    g_starts.fetch_add(1, std::memory_order_acq_rel);
    return 0;
}

int layer_stop() {
    long n = g_starts.load(std::memory_order_acquire);
    while (n > 0) {
        if (g_starts.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel)) return 0;
    }
    return -1;
}

bool layer_started() { return g_starts.load(std::memory_order_acquire) > 0; }

}  // namespace orbnet::platform
