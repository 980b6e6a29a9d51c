// A save stopped dead at each of its file calls in turn, as a crash or a
// killed process stops it: a death test's own process makes the save and
// ends at call k (the seam's Fault::stop), and this one then loads the
// target and finds the old block or the new one, whole.
//
// Left out: the direct write (a directory that takes no new file), which
// writes the target itself; stopped there, the target is short by design
// (propblock.h), as no second copy can exist.
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <string>

#include "propblock/blocks.h"
#include "support/seam.h"

using namespace orbnet;
using namespace blocktest;
namespace seam = orbtest::seam;

namespace {

// A death test's process runs this program again, this test alone (on
// Linux the "threadsafe" style, as under an emulator; on Windows always):
// it must save into the directory this process looks at afterwards, which
// it finds in the environment.
constexpr const char* kSharedDir = "ORBNET_TEST_CRASH_DIR";

std::string shared_dir() {
    const char* dir = std::getenv(kSharedDir);
    return dir ? dir : "";
}

void share_dir(const std::string& dir) {
#ifdef _WIN32
    _putenv((std::string(kSharedDir) + "=" + dir).c_str());  // "NAME=" removes it
#else
    if (dir.empty()) {
        ::unsetenv(kSharedDir);
    } else {
        ::setenv(kSharedDir, dir.c_str(), 1);
    }
#endif
}

// How the death test's process ended when it stopped at its call.
#ifdef _WIN32
::testing::ExitedWithCode stopped_dead() { return ::testing::ExitedWithCode(static_cast<int>(seam::kStoppedCode)); }
#else
::testing::KilledBySignal stopped_dead() { return ::testing::KilledBySignal(SIGKILL); }
#endif

// The new file a save makes beside its target, under its own short name.
bool new_file_name(const std::string& name) {
#ifdef _WIN32
    return name.rfind("orb", 0) == 0 && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0;
#else
    return name.rfind(".orbnet-", 0) == 0;
#endif
}

class SaveCrashPointsDeathTest : public FileTest {
protected:
    void SetUp() override {
        const std::string dir = shared_dir();
        if (dir.empty()) {
            FileTest::SetUp();
            share_dir(dir_.string());
            return;
        }
        // The death test's process: the directory is this process's, which removes it.
        HeapTest::SetUp();
        dir_ = dir;
    }
    void TearDown() override {
        share_dir("");
        FileTest::TearDown();
    }

    // The directory as the save finds it: the old block in the target, or
    // no target.
    void start_over(const Bytes& old) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directory(dir_);
        if (!old.empty()) write_file(path("block"), old);
    }

    // The block at the target, or "none" when the target is missing or
    // holds no whole block.
    static std::string loaded(const std::string& target, const Bytes& old, const Bytes& saved) {
        PropBlock* block = nullptr;
        if (PropBlockLoad(target.c_str(), &block) == 0) return "none";
        const Bytes bytes = bytes_of(block);
        release(block);
        return bytes == old ? "old" : bytes == saved ? "new" : "another";
    }
};

TEST_F(SaveCrashPointsDeathTest, StoppedDeadAtAnyCallLeavesAWholeBlock) {
#ifndef _WIN32
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
    PropBlock* block = block_of_size(2 * 32768 + 16);  // three writes: a target cut short shows
    PropBlock* next = int_block(3, {4});
    const Bytes saved = bytes_of(block);
    const Bytes next_bytes = bytes_of(next);
    PropBlock* old_block = int_block(1, {2});
    const Bytes old_file = bytes_of(old_block);
    release(old_block);
    const std::string target = path("block");
    for (const Bytes& old : {old_file, Bytes{}}) {
        SCOPED_TRACE(old.empty() ? "a new file" : "over an old file");
        // The calls a save from here makes through the file table; the
        // seam's stops come at each of them. An entry the seam leaves alone
        // (a close) is no stop of its own: stopping there is stopping at the
        // next call.
        start_over(old);
        seam::arm(INT_MAX, seam::Fault::stop);
        ASSERT_NE(PropBlockSave(target.c_str(), block, 0), 0);
        const int calls = seam::disarm();
        ASSERT_GT(calls, 0);
        for (int k = 1; k <= calls; ++k) {
            SCOPED_TRACE("stopped at call " + std::to_string(k) + " of " + std::to_string(calls));
            EXPECT_EXIT(
                {
                    start_over(old);
                    seam::arm(k, seam::Fault::stop);
                    PropBlockSave(target.c_str(), block, 0);
                },
                stopped_dead(), "");
            const std::string found = loaded(target, old, saved);
            if (old.empty()) {
                EXPECT_TRUE(found == "new" || (found == "none" && !std::filesystem::exists(target)))
                    << found << ": no target, or the new block whole";
            } else {
                EXPECT_TRUE(found == "old" || found == "new") << found << ": the old block or the new one, whole";
            }
            // The stopped save's new file, if it made one, stays beside the
            // target: only a save that ends removes it. The next save
            // neither trips over it nor touches it.
            std::vector<std::string> beside;
            for (const std::string& name : names()) {
                if (name == "block") continue;
                EXPECT_TRUE(new_file_name(name)) << name << " beside the target";
                beside.push_back(name);
            }
            ASSERT_NE(PropBlockSave(target.c_str(), next, 0), 0);
            EXPECT_EQ(loaded(target, old, next_bytes), "new") << "the next save";
            std::vector<std::string> want = beside;
            want.insert(std::upper_bound(want.begin(), want.end(), std::string("block")), "block");
            EXPECT_EQ(names(), want) << "the next save leaves only the target beside what was there";
        }
    }
    release(block);
    release(next);
}

}  // namespace
