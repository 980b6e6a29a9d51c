// Blocks from foreign files whose end item is not the usual 12-byte
// terminator right at their size. They are well-formed all the same, so
// they load, and merging or appending one must take its items whole, not
// the size field's count of bytes less 28. Found by the block-file fuzz
// target (tests/fuzz/corpus/block/regress-short-end-item-merged).
#include "propblock/blocks.h"

using namespace orbnet;
using namespace blocktest;

namespace {

class ForeignEnd : public HeapTest {};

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
    };
    return blocks;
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
        release(block);
    }
}

}  // namespace
