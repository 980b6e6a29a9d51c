// Blocks in files: round trips, saves that fail without harm, files the
// loader refuses.
#include <cstring>

#ifdef _WIN32
#include "platform/win/file_calls.h"
#endif

#include "propblock/blocks.h"

using namespace orbnet;
using namespace blocktest;

namespace {

// Tests here write whatever files they need themselves; FailedSave below starts with an old file
// already in place.
class Files : public FileTest {};

TEST_F(Files, SaveAndLoadRoundTrip) {
    // The smallest block (28, no items), one item (40), then the edges of the 32768-byte writes:
    // exactly one, one byte into a second, and 65552 bytes, which takes three.
    for (std::uint32_t size : {28u, 40u, 32768u, 32769u, 2 * 32768u + 16}) {
        PropBlock* block = size == 28 ? int_block(1, {}) : size == 40 ? int_block(1, {1}) : block_of_size(size);
        ASSERT_EQ(PropBlockSize(block), size);
        // Copied before the save, because the 1 passed to it releases the block.
        const Bytes bytes = bytes_of(block);
        const std::string file = path("block");
        ASSERT_NE(PropBlockSave(file.c_str(), block, 1), 0) << size;
        EXPECT_EQ(read_file(file), bytes) << size;
        EXPECT_EQ(names(), std::vector<std::string>{"block"}) << "nothing else left beside it";

        PropBlock* loaded = nullptr;
        ASSERT_NE(PropBlockLoad(file.c_str(), &loaded), 0) << size;
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(bytes_of(loaded), bytes) << size;
        release(loaded);
    }
}

TEST_F(Files, SaveReplacesAnOldFile) {
    const std::string file = path("block");
    // Far longer than the 40-byte block saved over it, so any old tail left behind would make the
    // comparison fail.
    write_file(file, Bytes(100000, 0xAB));
    PropBlock* block = int_block(1, {1});
    // With 0 the block stays the caller's: it is still read on the next line and released by hand.
    ASSERT_NE(PropBlockSave(file.c_str(), block, 0), 0);
    EXPECT_EQ(read_file(file), bytes_of(block));
    release(block);
}

// Every failed save returns 0, leaves the old file as it was and nothing
// beside it, and still releases the block it was given.
class FailedSave : public FileTest {
protected:
    // The base set-up runs first, since path() is used right after it.
    void SetUp() override {
        FileTest::SetUp();
        target_ = path("block");
        write_file(target_, old_);
    }
    // The names are checked as well as the content, so a half-written new file left beside the
    // target also fails the test.
    void expect_untouched(const char* why) {
        EXPECT_EQ(read_file(target_), old_) << why;
        EXPECT_EQ(names(), std::vector<std::string>{"block"}) << why;
    }
    // Starts with 9, 9 where the blocks being saved start with 1, 0, so even a partly overwritten
    // target would differ.
    const Bytes old_ = words({9, 9, 28, 1, 0, 4, 0});
    std::string target_;
};

TEST_F(FailedSave, BlocksThatAreNotWholeAreNotWritten) {
    // Each is 40 bytes with the size in the third word. In the third case the last entry fills
    // bytes 28 to 39, so a size of 36 cuts it off.
    const Bytes cases[] = {
        words({1, 0, 0, 2, 1, 4, 7, 0, 4, 0}),   // size field 0
        words({1, 0, 27, 2, 1, 4, 7, 0, 4, 0}),  // below the empty block
        words({1, 0, 36, 2, 1, 4, 7, 0, 4, 0}),  // the terminator past the size
        words({1, 0, 40, 2, 1, 4, 7, 2, 4, 7}),  // no terminator
    };
    for (const Bytes& bytes : cases) {
        EXPECT_EQ(PropBlockSave(target_.c_str(), heap_block(bytes), 1), 0);
        expect_untouched("not a whole block");
    }
}

TEST_F(FailedSave, NoPathOrNoBlock) {
    // One block serves the calls that pass 0; the last call passes 1 and so ends its life.
    PropBlock* block = int_block(1, {1});
    EXPECT_EQ(PropBlockSave(nullptr, block, 0), 0);
    EXPECT_EQ(PropBlockSave("", block, 0), 0);
    EXPECT_EQ(PropBlockSave(target_.c_str(), nullptr, 1), 0);
    expect_untouched("no path or block");
    EXPECT_EQ(PropBlockSave(nullptr, block, 1), 0);  // released all the same
}

TEST_F(FailedSave, DirectoryThatDoesNotExist) {
    const std::string file = path("missing/block");
    EXPECT_EQ(PropBlockSave(file.c_str(), int_block(1, {1}), 1), 0);
    expect_untouched("no directory");
}

TEST_F(Files, SaveTakesNothingFromTheHeap) {
    // The names a save needs live in its own frame: a heap that refuses
    // every request does not stop it.
    const std::string file = path("block");
    // Built before the failure is armed, so the first request that could be refused is one made by
    // the save.
    PropBlock* block = int_block(1, {1});
    const Bytes bytes = bytes_of(block);
    testheap::fail_call(1);
    EXPECT_NE(PropBlockSave(file.c_str(), block, 1), 0);
    // A save that asked for nothing leaves the failure armed, and it would hit a later request.
    testheap::fail_call(0);
    EXPECT_EQ(read_file(file), bytes);
}

#ifdef _WIN32
// The save's second write refused through the table of calls, as a full
// disk refuses it (Windows has no file size limit to set).
platform::FileCalls g_real_calls;
int g_writes = 0;
// Passes every write but the second to the real call, so g_real_calls must be filled before this
// goes into the table.
BOOL second_write_fails(HANDLE h, const void* data, DWORD size, DWORD* done, OVERLAPPED* o) {
    if (++g_writes == 2) {
        ::SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return g_real_calls.WriteFile(h, data, size, done, o);
}
#endif

TEST_F(FailedSave, WriteFailsHalfWay) {
    // 65552 bytes go out as 32768, 32768 and 16, so the second write is neither the first nor the
    // last.
    PropBlock* block = block_of_size(2 * 32768 + 16);
#ifdef _WIN32
    g_real_calls = platform::files;
    g_writes = 0;
    platform::files.WriteFile = second_write_fails;
    const int result = PropBlockSave(target_.c_str(), block, 1);
    // Put back before anything is checked, so later file work uses the real calls.
    platform::files = g_real_calls;
    EXPECT_EQ(g_writes, 2) << "the save stops at the failed write";
#else
    // A file size limit makes the second chunk's write fail with EFBIG.
    FileSizeLimit limit(40000);
    // A limit of 40000 lets the first 32768 bytes through and leaves room for only 7232 of the
    // second chunk, so the save fails with part of the new file written.
    ASSERT_TRUE(limit.set());
    const int result = PropBlockSave(target_.c_str(), block, 1);
#endif
    EXPECT_EQ(result, 0);
    expect_untouched("write failed");
}

TEST_F(Files, LoaderRefusesMalformedFiles) {
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each file breaks one rule where it can: the 27-byte file has a matching size field of 27, so
    // only the minimum length refuses it. The item of length 20 has its data at byte 24 and would
    // end at 44, past 40. The last file is 36 bytes as its size says, but its terminator needs 40.
    const Case cases[] = {
        {"empty", {}},
        {"shorter than 28", words({1, 0, 27, 1, 0, 4}) + Bytes{0, 0, 0}},
        {"size field below the length", words({1, 0, 28, 1, 0, 4, 0, 0})},
        {"size field above the length", words({1, 0, 44, 2, 1, 4, 7, 0, 4, 0})},
        {"size field 0", words({1, 0, 0, 1, 0, 4, 0})},
        {"no terminator inside the size", words({1, 0, 40, 2, 1, 4, 7, 2, 4, 7})},
        {"an item running past the size", words({1, 0, 40, 2, 1, 20, 7, 0, 4, 0})},
        {"the terminator running past the size", words({1, 0, 36, 2, 1, 4, 7, 0, 4})},
    };
    const int files_before = open_file_count();
    for (const Case& c : cases) {
        const std::string file = path("bad");
        write_file(file, c.bytes);
        int marker = 0;
        // An address that is compared but never followed. Starting from null would not show
        // whether a failed load had written null to the pointer.
        PropBlock* const sentinel = reinterpret_cast<PropBlock*>(&marker);
        PropBlock* loaded = sentinel;
        EXPECT_EQ(PropBlockLoad(file.c_str(), &loaded), 0) << c.what;
        EXPECT_EQ(loaded, sentinel) << c.what << ": nothing handed out";
    }
    EXPECT_EQ(open_file_count(), files_before);
}

TEST_F(Files, LoadWithoutFileOrPath) {
    PropBlock* loaded = nullptr;
    const std::string missing = path("missing");
    EXPECT_EQ(PropBlockLoad(missing.c_str(), &loaded), 0);
    EXPECT_EQ(PropBlockLoad(nullptr, &loaded), 0);
    EXPECT_EQ(PropBlockLoad("", &loaded), 0);
    const std::string file = path("block");
    // A valid file, so the null result pointer is the only reason left to refuse the load.
    write_file(file, words({1, 0, 28, 1, 0, 4, 0}));
    EXPECT_EQ(PropBlockLoad(file.c_str(), nullptr), 0);
    EXPECT_EQ(loaded, nullptr);
}

TEST_F(Files, LoadHeapFailureClosesTheFile) {
    const std::string file = path("block");
    write_file(file, words({1, 0, 28, 1, 0, 4, 0}));
    const int files_before = open_file_count();
    PropBlock* loaded = nullptr;
    // The file is a valid empty block, so the load gets as far as asking for memory, and that
    // request uses up the failure.
    testheap::fail_call(1);
    EXPECT_EQ(PropBlockLoad(file.c_str(), &loaded), 0);
    EXPECT_EQ(loaded, nullptr);
    EXPECT_EQ(open_file_count(), files_before);
}

}  // namespace
