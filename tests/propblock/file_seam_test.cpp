// Saves and loads with any one system call failing or interrupted: every
// call N in turn, until the operation completes without reaching N.
#include <string>

#include "propblock/blocks.h"
#include "support/seam.h"

using namespace orbnet;
using namespace blocktest;
namespace seam = orbtest::seam;

namespace {

class FileFaults : public FileTest {};

// Far more calls than any save or load makes; the sweeps end long before.
constexpr int kMaxCalls = 200;

struct Start {
    const char* what;
    bool old_file;  // the target holds an old block
    bool via_link;  // the path is a symbolic link to the target
};

std::vector<Start> starts() {
    std::vector<Start> s = {{"over an old file", true, false}, {"a new file", false, false}};
#ifndef _WIN32
    s.push_back({"through a link", true, true});
#endif
    return s;
}

TEST_F(FileFaults, SaveWithAnyCallFailingOrInterrupted) {
    const Bytes old = words({9, 9, 28, 1, 0, 4, 0});
    PropBlock* block = block_of_size(2 * 32768 + 16);  // three writes
    const Bytes bytes = bytes_of(block);
    const std::string target = path("block");
    for (const Start& start : starts()) {
        for (seam::Fault fault : {seam::Fault::fail, seam::Fault::interrupt}) {
            const bool failing = fault == seam::Fault::fail;
            bool completed = false;
            for (int n = 1; n <= kMaxCalls && !completed; ++n) {
                SCOPED_TRACE(std::string(start.what) + (failing ? ", failing call " : ", interrupted call ") +
                             std::to_string(n));
                std::filesystem::remove_all(dir_);
                std::filesystem::create_directory(dir_);
                if (start.old_file) write_file(target, old);
                std::string saved = target;
#ifndef _WIN32
                if (start.via_link) {
                    saved = path("link");
                    std::filesystem::create_symlink("block", saved);
                }
#endif
                const std::vector<std::string> names_before = names();
                const int files_before = open_file_count();

                seam::arm(n, fault);
                const int result = PropBlockSave(saved.c_str(), block, 0);
                const int calls = seam::disarm();
                completed = calls < n;
                const std::string call = completed ? "none" : seam::faulted_call();

                EXPECT_EQ(open_file_count(), files_before) << call;
                std::vector<std::string> want = {"block"};
                if (start.via_link) want.push_back("link");  // sorted after "block"
                if (!failing || completed || seam::faulted_call_may_be_ignored()) {
                    EXPECT_NE(result, 0) << call << ": nothing to stop the save";
                }
                if (result != 0) {
                    EXPECT_EQ(read_file(target), bytes) << call;
                    EXPECT_EQ(names(), want) << call;
                } else {
                    EXPECT_EQ(names(), names_before) << call << ": nothing left beside the target";
                    if (start.old_file) {
                        EXPECT_EQ(read_file(target), old) << call << ": the old file whole";
                    }
                }
            }
            EXPECT_TRUE(completed) << start.what << ": the sweep reached its end";
        }
    }
    release(block);
}

TEST_F(FileFaults, LoadWithAnyCallFailingOrInterrupted) {
    PropBlock* block = block_of_size(2 * 32768 + 16);
    const Bytes bytes = bytes_of(block);
    const std::string file = path("block");
    ASSERT_NE(PropBlockSave(file.c_str(), block, 1), 0);
    for (seam::Fault fault : {seam::Fault::fail, seam::Fault::interrupt}) {
        bool completed = false;
        for (int n = 1; n <= kMaxCalls && !completed; ++n) {
            SCOPED_TRACE(std::string(fault == seam::Fault::fail ? "failing call " : "interrupted call ") +
                         std::to_string(n));
            const int files_before = open_file_count();
            int marker = 0;
            PropBlock* const sentinel = reinterpret_cast<PropBlock*>(&marker);
            PropBlock* loaded = sentinel;
            seam::arm(n, fault);
            const int result = PropBlockLoad(file.c_str(), &loaded);
            const int calls = seam::disarm();
            completed = calls < n;
            const std::string call = completed ? "none" : seam::faulted_call();
            EXPECT_EQ(open_file_count(), files_before) << call;
            if (fault == seam::Fault::interrupt || completed) {
                ASSERT_NE(result, 0) << call;
            }
            if (result != 0) {
                ASSERT_NE(loaded, sentinel);
                EXPECT_EQ(bytes_of(loaded), bytes) << call;
                release(loaded);
            } else {
                EXPECT_EQ(loaded, sentinel) << call << ": nothing handed out";
            }
        }
        EXPECT_TRUE(completed) << "the sweep reached its end";
    }
    EXPECT_EQ(read_file(file), bytes) << "a load changes nothing";
}

}  // namespace
