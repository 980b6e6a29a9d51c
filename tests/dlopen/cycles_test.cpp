// A host that loads and unloads the library again and again (a plug-in or
// script host does so all day) loses nothing by it: after hundreds of
// dlopen and dlclose cycles, each with a whole exchange, the process holds
// no more heap and no more descriptors than after the first fifty; nor
// when a thread of its own, alive throughout, takes a name text in each
// cycle and holds it over the unload. The first cycles may leave what the
// C library keeps once per process (its resolver's state, the loader's
// caches); a loss per cycle grows past the allowance.
#include <dlfcn.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "support/load_cycles.h"

namespace {

// The smallest block the C library's heap hands out (4 words, glibc's
// MINSIZE): a block lost per cycle adds at least this much.
constexpr long long kSmallestBlock = 4 * sizeof(std::size_t);

int port_of(std::uint32_t socket) {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (::getsockname(static_cast<int>(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

int open_descriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// What the process holds; the descriptors counted first, so that what
// reading the directory keeps is in both readings.
struct Holding {
    int descriptors;
    long long heap;
};
Holding holding() {
    const int descriptors = open_descriptors();
    return {descriptors, static_cast<long long>(::mallinfo2().uordblks)};
}

// One load, use and unload; "" when all went well.
std::string cycle(const std::function<std::string(const orbtest::Exports&)>& use) {
    void* library = ::dlopen(ORBNET_TEST_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) return std::string("dlopen: ") + ::dlerror();
    orbtest::Exports x{};
    std::string failed = orbtest::find_exports(&x, [&](const char* name) { return ::dlsym(library, name); })
                             ? use(x)
                             : "an export is missing";
    if (::dlclose(library) != 0 && failed.empty()) failed = "dlclose";
    return failed;
}

// The cycles with use in each, and what the later ones left.
void expect_nothing_lost(const std::function<std::string(const orbtest::Exports&)>& use) {
    Holding settled{};
    for (int i = 1; i <= orbtest::kLoadCycles; ++i) {
        const std::string failed = cycle(use);
        ASSERT_EQ(failed, "") << "cycle " << i;
        if (i == orbtest::kLoadCyclesSettled) settled = holding();
    }
    const Holding after = holding();
    std::printf("heap in use after cycle %d: %lld bytes, after cycle %d: %lld bytes; descriptors %d, %d\n",
                orbtest::kLoadCyclesSettled, settled.heap, orbtest::kLoadCycles, after.heap, settled.descriptors,
                after.descriptors);
    EXPECT_LT(after.heap - settled.heap, orbtest::kLoadCycleAllowedBlocks * kSmallestBlock)
        << "heap lost over " << orbtest::kLoadCycles - orbtest::kLoadCyclesSettled << " cycles";
    EXPECT_EQ(after.descriptors, settled.descriptors);
}

TEST(LoadCycles, HundredsOfLoadsAndUnloadsLoseNoHeapAndNoDescriptor) {
#if defined(ORBNET_TEST_SANITIZE_ADDRESS) || defined(ORBNET_TEST_SANITIZE_THREAD)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
#endif
    expect_nothing_lost([](const orbtest::Exports& x) { return orbtest::use_once(x, port_of); });
}

TEST(LoadCycles, TextsHeldByALiveThreadGoWithEachUnload) {
#if defined(ORBNET_TEST_SANITIZE_ADDRESS) || defined(ORBNET_TEST_SANITIZE_THREAD)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
#endif
    orbtest::TextHolder holder;
    expect_nothing_lost([&](const orbtest::Exports& x) { return orbtest::hold_text_once(x, &holder); });
}

}  // namespace
