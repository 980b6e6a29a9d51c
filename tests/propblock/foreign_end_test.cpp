// Blocks from foreign files whose end item is not the usual 12-byte
// terminator right at their size. They are well-formed all the same, so
// they load, and merging or appending one must take its items whole, not
// the size field's count of bytes less 28, and count only those. Found by
// the block-file fuzz target
// (tests/fuzz/corpus/block/regress-short-end-item-merged).
#include "propblock/blocks.h"

using namespace orbnet;
using namespace blocktest;

namespace {

class ForeignEnd : public FileTest {};

struct Foreign {
    const char* what;
    Bytes bytes;
    std::uint32_t item_bytes;        // its items' bytes, header and end item left out
    std::vector<std::uint32_t> ids;  // its items, the end item included
};

const std::vector<Foreign>& foreign_blocks() {
    static const std::vector<Foreign> blocks = {
        {"an end item without data", words({1, 0, 44, 3, /*7*/ 7, 4, 1, /*8*/ 8, 0, /*end*/ 0, 0}), 20, {7, 8, 0}},
        {"bytes after the terminator", words({1, 0, 48, 2, /*7*/ 7, 4, 1, /*end*/ 0, 4, 0, 0xAAAA, 0xBBBB}), 12, {7, 0}},
        // What the writer makes when it is given an item with id 0: its count
        // field names the items after it too, which no reader reaches.
        {"an item with id 0 in the middle",
         words({1, 0, 64, 4, /*7*/ 7, 4, 1, /*end*/ 0, 4, 2, /*8*/ 8, 4, 3, /*terminator*/ 0, 4, 0}), 12, {7, 0}},
    };
    return blocks;
}

// The one-item block (item 5, value 7) with f's items after it: its size,
// its count and every byte.
Bytes merged_with(const Foreign& f) {
    const std::uint32_t size = 40 + f.item_bytes;
    const std::uint32_t count = 2 + static_cast<std::uint32_t>(f.ids.size() - 1);
    const auto items = f.bytes.begin() + 16;
    return words({1, 0, size, count, 5, 4, 7}) + Bytes(items, items + f.item_bytes) + words({0, 4, 0});
}

TEST_F(ForeignEnd, BlocksWithAnEarlyEndItemLoad) {
    // The writer lets an item with id 0 in; what it makes is saved and loads.
    PropWriter* w = PropWriterCreate(1, 0, 0);
    PropWriterAdd(w, 0, "xyz", 3, 0);
    PropWriterAddInt(w, 2, 5);
    PropBlock* block = PropWriterFinish(w, nullptr);
    const Bytes bytes = bytes_of(block);
    const std::string file = path("block");
    ASSERT_NE(PropBlockSave(file.c_str(), block, 1), 0);
    PropBlock* loaded = nullptr;
    ASSERT_NE(PropBlockLoad(file.c_str(), &loaded), 0);
    EXPECT_EQ(bytes_of(loaded), bytes);
    release(loaded);
}

TEST_F(ForeignEnd, MergeTakesTheItemsBeforeTheEnd) {
    for (const Foreign& f : foreign_blocks()) {
        SCOPED_TRACE(f.what);
        ASSERT_TRUE(PropBlockWellFormed(f.bytes.data(), f.bytes.size()));
        PropBlock* block = int_block(1, {5});  // 40 bytes
        PropBlockMerge(&block, heap_block(f.bytes), 1);
        EXPECT_EQ(PropBlockSize(block), 40u + f.item_bytes);
        EXPECT_TRUE(PropBlockWellFormed(block, PropBlockSize(block)));
        std::vector<std::uint32_t> want = {5};
        want.insert(want.end(), f.ids.begin(), f.ids.end() - 1);
        want.push_back(0);
        EXPECT_EQ(item_ids(block), want);
        EXPECT_EQ(bytes_of(block), merged_with(f)) << "the count names the items a reader walks";
        release(block);
    }
}

TEST_F(ForeignEnd, AppendTakesTheItemsBeforeTheEnd) {
    for (const Foreign& f : foreign_blocks()) {
        SCOPED_TRACE(f.what);
        PropWriter* writer = PropWriterCreate(1, 0, 0);
        PropWriterAddInt(writer, 5, 7);
        PropBlock* other = heap_block(f.bytes);
        PropWriterAppend(writer, other, 1);
        PropBlock* block = PropWriterFinish(writer, nullptr);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(PropBlockSize(block), 40u + f.item_bytes);
        EXPECT_TRUE(PropBlockWellFormed(block, PropBlockSize(block)));
        EXPECT_EQ(bytes_of(block), merged_with(f)) << "the count names the items a reader walks";
        release(block);
    }
}

}  // namespace
