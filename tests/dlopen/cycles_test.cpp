// A host that loads and unloads the library again and again (a plug-in or
// script host does so all day) loses nothing by it: after hundreds of
// dlopen and dlclose cycles, each with a whole exchange, the process holds
// no more heap and no more descriptors than after the first fifty. The
// first cycles may leave what the C library keeps once per process (its
// resolver's state, the loader's caches); a loss per cycle grows past the
// allowance.
#include <dlfcn.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "support/load_cycles.h"

namespace {


int port_of(std::uint32_t socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

long long heap_in_use() { return static_cast<long long>(::mallinfo2().uordblks); }

int open_descriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// One load, use and unload; "" when all went well.
std::string cycle() {
    void* library = ::dlopen(ORBNET_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::string("dlopen: ") + ::dlerror();
    orbtest::Exports x{};
    std::string failed = orbtest::find_exports(&x, [&](const char* name) { return ::dlsym(library, name); })
                             ? orbtest::use_once(x, port_of)
                             : "an export is missing";
    if (::dlclose(library) != 0 && failed.empty()) failed = "dlclose";
    return failed;
}

TEST(LoadCycles, HundredsOfLoadsAndUnloadsLoseNoHeapAndNoDescriptor) {
#if defined(ORBNET_TEST_SANITIZE_ADDRESS) || defined(ORBNET_TEST_SANITIZE_THREAD)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
#endif
    long long heap_settled = 0;
    int descriptors_settled = 0;
    for (int i = 1; i <= orbtest::kLoadCycles; ++i) {
        const std::string failed = cycle();
        ASSERT_EQ(failed, "") << "cycle " << i;
        if (i == orbtest::kLoadCyclesSettled) {
            heap_settled = heap_in_use();
            descriptors_settled = open_descriptors();
        }
    }
    const long long heap_after = heap_in_use();
    const int descriptors_after = open_descriptors();
    std::printf("heap in use after cycle %d: %lld bytes, after cycle %d: %lld bytes; descriptors %d, %d\n", orbtest::kLoadCyclesSettled,
                heap_settled, orbtest::kLoadCycles, heap_after, descriptors_settled, descriptors_after);
    EXPECT_LE(heap_after - heap_settled, orbtest::kLoadCycleAllowance) << "heap lost over " << orbtest::kLoadCycles - orbtest::kLoadCyclesSettled << " cycles";
    EXPECT_EQ(descriptors_after, descriptors_settled);
}

}  // namespace
