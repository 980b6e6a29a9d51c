// The text a thread's name calls hand out is freed when the thread ends
// (a key's destructor on Linux, the DLL's entry point on Windows): threads
// that take a text and end one after another leave the heap as it was.
#include <thread>

#include "support/support.h"

namespace {

// Threads one after another, each taking its name text and ending.
void threads_taking_a_text(int count) {
    for (int i = 0; i < count; ++i) {
        std::thread t([] { EXPECT_NE(OrbNetIP2Name(0x0100007Fu), nullptr); });
        t.join();
    }
}

TEST(ThreadText, IsFreedWhenTheThreadEnds) {
#if defined(ORBNET_TEST_SANITIZE_ADDRESS) || defined(ORBNET_TEST_SANITIZE_THREAD)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books";
#endif
    if (orbtest::heap_in_use().bytes < 0) GTEST_SKIP() << "the heap's use cannot be read here";
    constexpr int kThreads = 64;
    constexpr long long kTextBytes = 1025;
    threads_taking_a_text(8);  // what the runtime keeps after its first threads
    const long long before = orbtest::heap_in_use().bytes;
    threads_taking_a_text(kThreads);
    const long long grown = orbtest::heap_in_use().bytes - before;
    // Kept texts would add a text per thread; allow a quarter of that for
    // whatever else the heap does meanwhile.
    EXPECT_LT(grown, kThreads * kTextBytes / 4) << "bytes kept after " << kThreads << " threads ended";
}

}  // namespace
