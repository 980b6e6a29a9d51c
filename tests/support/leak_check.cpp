// The leak check around every test, as a GoogleTest listener.
#include "support/leak_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/support.h"

namespace orbtest {
namespace {

struct HeapCounter {
    const char* what;
    long (*live)();
};

// Filled by static initializers: made on first use. Heap blocks and the
// library's own handles alike: each count must come back.
std::vector<HeapCounter>& heap_counters() {
    static std::vector<HeapCounter> counters;
    return counters;
}

// Whether a counter of the library's handles stands in for the system's
// count of open files and sockets (Windows).
bool g_handles_counted = false;

int system_handles() {
#if defined(_WIN32)
    if (g_handles_counted) return 0;
#endif
    return open_files_and_sockets();
}

// What the running test may leave behind, and why.
std::string g_left_behind;
int g_handles_allowed = 0;
std::string g_handles_why;

struct Counts {
    int handles;
    std::vector<long> blocks;  // one count for each heap counter
};

Counts counts() {
    Counts c{system_handles(), {}};
    for (const HeapCounter& h : heap_counters()) c.blocks.push_back(h.live());
    return c;
}

// The end's counts match the start's, with the handles the test may leave.
bool matches(const Counts& end, const Counts& start) {
    const int more = end.handles - start.handles;
    return more >= 0 && more <= g_handles_allowed && end.blocks == start.blocks;
}

// The counts at a test's end, given time to come back to those at its
// start: some handles are released after the test's last step (GoogleTest
// keeps a thread that notices each of the test's threads end, and closes
// its handle then). Bounded; only a test that did leak waits it out.
Counts settle(const Counts& start) {
    Counts now = counts();
    for (int i = 0; i < 500 && !matches(now, start); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        now = counts();
    }
    return now;
}

class LeakCheck : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        g_left_behind.clear();
        g_handles_allowed = 0;
        g_handles_why.clear();
        at_start_ = counts();
    }

    void OnTestEnd(const ::testing::TestInfo& test) override {
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        if (!g_left_behind.empty()) {
            std::printf("[ leaves  ] %s: %s\n", name.c_str(), g_left_behind.c_str());
            return;
        }
        const Counts at_end = settle(at_start_);
        const int more = at_end.handles - at_start_.handles;
        if (more < 0 || more > g_handles_allowed) {
            ADD_FAILURE() << name << " left descriptors (file and socket handles on Windows) open: " << at_start_.handles
                          << " at its start, " << at_end.handles << " at its end (a test that keeps them on "
                          << "purpose says so: support/leak_check.h)";
        } else if (more > 0) {
            std::printf("[ leaves  ] %s: %d handles: %s\n", name.c_str(), more, g_handles_why.c_str());
        }
        for (std::size_t i = 0; i < heap_counters().size(); ++i) {
            if (at_end.blocks[i] == at_start_.blocks[i]) continue;
            ADD_FAILURE() << name << " left " << heap_counters()[i].what << " open or allocated: " << at_start_.blocks[i]
                          << " at its start, " << at_end.blocks[i] << " at its end";
        }
    }

    Counts at_start_{};
};

}  // namespace

void leaves_behind(const char* why) { g_left_behind = why && *why ? why : "(no reason given)"; }

void may_leave_handles(int at_most, const char* why) {
    g_handles_allowed = at_most;
    g_handles_why = why ? why : "";
}

void count_heap_blocks(const char* what, long (*live)()) { heap_counters().push_back(HeapCounter{what, live}); }

void count_handles(const char* what, long (*live)()) {
    heap_counters().push_back(HeapCounter{what, live});
    g_handles_counted = true;
}

void dll_unloads_may_leave_a_handle() {
    if (under_wine()) may_leave_handles(1, "wine keeps a handle of each unloaded DLL with mingw's static runtime");
}

void add_leak_check() { ::testing::UnitTest::GetInstance()->listeners().Append(new LeakCheck); }

}  // namespace orbtest
