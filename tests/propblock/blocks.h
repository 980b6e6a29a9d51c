// Helpers of the property block tests: blocks from and to byte lists,
// pages that fault, a temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "propblock/failing_heap.h"
#include "propblock/heap.h"
#include "propblock/propblock.h"
#include "support/support.h"

namespace blocktest {

using Bytes = std::vector<unsigned char>;
using orbnet::PropBlock;
using orbnet::PropItem;

// 32-bit little-endian words as bytes.
Bytes words(std::initializer_list<std::uint32_t> values);
Bytes operator+(Bytes a, const Bytes& b);

// The size-field bytes of a block, and a copy of any byte list on the
// module heap (what a caller's finished block looks like).
Bytes bytes_of(const PropBlock* block);
PropBlock* heap_block(const Bytes& bytes);
// Releases a block or item on the module heap.
void release(void* p);

// A block of items (id, 4-byte value) built by a growable writer.
PropBlock* int_block(std::uint32_t block_id, std::initializer_list<std::uint32_t> item_ids,
                     std::uint32_t value = 7);
// A block of exactly size bytes: one item filling what the header and the
// terminator leave, its data a pattern that shows misplaced chunks.
PropBlock* block_of_size(std::uint32_t size);
// The ids of a block's items in walk order, the end item included.
std::vector<std::uint32_t> item_ids(PropBlock* block);
// Offset of an item from its block's start.
std::ptrdiff_t offset_of(const PropBlock* block, const PropItem* item);

// Addresses that fault: a page without access, and a read-only page
// holding a given pointer. Both live as long as the test program.
void* noaccess_page();
PropBlock** readonly_pointer_to(PropBlock* block);

// Open descriptors (Linux) or handles (Windows) of the process.
int open_file_count();

#ifndef _WIN32
// While it lives, no file this process writes grows past bytes: a write
// beyond fails with EFBIG (SIGXFSZ ignored), as on a full disk. The limit
// and the signal's action are put back as they were.
class FileSizeLimit {
public:
    explicit FileSizeLimit(std::uint64_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    // Whether the limit was set.
    bool set() const { return set_; }

private:
    bool set_ = false;
    std::uint64_t old_limit_ = 0;
    void (*old_handler_)(int) = nullptr;
};
#endif

// Every test that touches the heap checks that it leaves no block behind
// and no failure armed.
class HeapTest : public ::testing::Test {
protected:
    void SetUp() override { live_at_start_ = testheap::live_blocks(); }
    void TearDown() override {
        testheap::fail_call(0);
        EXPECT_EQ(testheap::live_blocks(), live_at_start_) << "blocks left on the heap";
    }

private:
    long live_at_start_ = 0;
};

// A directory under the system's temporary directory, removed afterwards.
class FileTest : public HeapTest {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // The names in the directory, sorted.
    std::vector<std::string> names() const;
    static Bytes read_file(const std::string& path);
    static void write_file(const std::string& path, const Bytes& bytes);

    std::filesystem::path dir_;
};

}  // namespace blocktest
