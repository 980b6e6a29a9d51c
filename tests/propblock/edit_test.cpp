// Editing finished blocks: items, insertion, merging, removal.
#include <cstring>

#include "propblock/blocks.h"

using namespace orbnet;
using namespace blocktest;

namespace {

class Edit : public HeapTest {};

PropItem* int_item(std::uint32_t id, std::uint32_t value) {
    const Bytes data = words({value});
    return PropItemCreate(id, data.data(), 4, 0);
}

TEST_F(Edit, ItemCreateCopiesTheData) {
    const unsigned char data[3] = {1, 2, 3};
    PropItem* item = PropItemCreate(9, data, 3, 0);
    ASSERT_NE(item, nullptr);
    const auto* p = reinterpret_cast<const unsigned char*>(item);
    EXPECT_EQ(Bytes(p, p + 11), words({9, 3}) + Bytes({1, 2, 3}));
    release(item);

    void* owned = prop_heap_alloc(3);
    std::memcpy(owned, data, 3);
    item = PropItemCreate(9, owned, 3, 1);  // releases owned
    ASSERT_NE(item, nullptr);
    release(item);

    EXPECT_EQ(PropItemCreate(9, nullptr, 3, 1), nullptr);
    PropItem* empty = PropItemCreate(9, data, 0, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(PropItemSize(empty), 0u);
    release(empty);
}

TEST_F(Edit, ItemCreateFailureKeepsTheData) {
    void* owned = prop_heap_alloc(4);
    std::memset(owned, 0, 4);
    testheap::fail_call(1);
    EXPECT_EQ(PropItemCreate(9, owned, 4, 1), nullptr);
    release(owned);  // still the caller's
}

TEST_F(Edit, InsertIntoTheEmptyBlock) {
    PropBlock* block = int_block(1, {});
    ASSERT_EQ(PropBlockInsert(&block, int_item(5, 7), 1), 1);
    EXPECT_EQ(bytes_of(block), words({1, 0, 40, 2, 5, 4, 7, 0, 4, 0}));
    EXPECT_EQ(offset_of(block, PropBlockFind(block, 5)), 16);
    EXPECT_EQ(offset_of(block, PropBlockFind(block, 0)), 28);
    release(block);
}

TEST_F(Edit, InsertGoesBeforeTheTerminator) {
    PropBlock* block = int_block(1, {5, 6});
    PropItem* item = int_item(8, 3);
    ASSERT_EQ(PropBlockInsert(&block, item, 0), 1);
    EXPECT_EQ(bytes_of(block), words({1, 0, 64, 4, 5, 4, 7, 6, 4, 7, 8, 4, 3, 0, 4, 0}));
    release(item);
    release(block);
}

TEST_F(Edit, InsertOfAnItemOfTheBlockItself) {
    // The block moves when it grows; the item found in it must be read at
    // its new place (the test heap always moves).
    PropBlock* block = int_block(1, {5, 6});
    ASSERT_EQ(PropBlockInsert(&block, PropBlockFind(block, 5), 0), 1);
    EXPECT_EQ(bytes_of(block), words({1, 0, 64, 4, 5, 4, 7, 6, 4, 7, 5, 4, 7, 0, 4, 0}));
    release(block);
}

TEST_F(Edit, InsertRefusals) {
    PropBlock* block = int_block(1, {5});
    const Bytes before = bytes_of(block);
    EXPECT_EQ(PropBlockInsert(&block, nullptr, 1), 0);
    EXPECT_EQ(PropBlockInsert(nullptr, int_item(2, 2), 1), 0);  // item still released
    PropBlock* none = nullptr;
    EXPECT_EQ(PropBlockInsert(&none, int_item(2, 2), 1), 0);
    // The heap refuses to enlarge: the block is as it was, the item released.
    testheap::fail_call(1);
    EXPECT_EQ(PropBlockInsert(&block, int_item(2, 2), 1), 0);
    testheap::fail_call(0);
    EXPECT_EQ(bytes_of(block), before);
    release(block);
}

// Blocks a caller may hand in whose size field does not cover their items:
// an edit refuses them and leaves their bytes alone.
std::vector<Bytes> unbounded_blocks() {
    return {
        words({1, 0, 27, 2, 5, 4, 7, 0, 4, 0}),   // size below the empty block
        words({1, 0, 36, 2, 5, 4, 7, 0, 4, 0}),   // the terminator runs past the size
        words({1, 0, 40, 2, 5, 40, 7, 0, 4, 0}),  // an item runs past the size
        words({1, 0, 40, 2, 5, 4, 7, 6, 4, 7}),   // no terminator inside the size
    };
}

TEST_F(Edit, EditsRefuseBlocksWhoseItemsRunPastTheSize) {
    for (const Bytes& bytes : unbounded_blocks()) {
        PropBlock* block = heap_block(bytes);
        PropBlock* const original = block;
        EXPECT_EQ(PropBlockInsert(&block, int_item(2, 2), 1), 0);
        PropBlock* other = int_block(3, {6});
        EXPECT_EQ(PropBlockMerge(&block, other, 1), original);
        release(other);  // not merged: still the caller's
        EXPECT_EQ(PropBlockRemove(block, 5, 1), 0);
        EXPECT_EQ(block, original);
        EXPECT_EQ(Bytes(reinterpret_cast<unsigned char*>(block), reinterpret_cast<unsigned char*>(block) + 40),
                  bytes);
        release(block);
    }
}

TEST_F(Edit, EditsKeepBytesAfterAnEarlyEndItem) {
    // Item 0 added by hand ends the block for every reader; the writer's own
    // terminator follows it. Inserted items go before the first, and what
    // follows moves along unchanged.
    PropWriter* w = PropWriterCreate(1, 0, 0);
    PropWriterAddInt(w, 5, 7);
    PropWriterAddInt(w, 0, 9);
    PropBlock* block = PropWriterFinish(w, nullptr);
    ASSERT_EQ(PropBlockInsert(&block, int_item(6, 1), 1), 1);
    EXPECT_EQ(bytes_of(block), words({1, 0, 64, 4, 5, 4, 7, 6, 4, 1, 0, 4, 9, 0, 4, 0}));
    EXPECT_EQ(PropBlockRemove(block, 5, 0), 1);
    EXPECT_EQ(bytes_of(block), words({1, 0, 52, 3, 6, 4, 1, 0, 4, 9, 0, 4, 0}));
    release(block);
}

TEST_F(Edit, MergeOfTwoOneItemBlocks) {
    PropBlock* block = int_block(1, {5});
    PropBlock* other = int_block(2, {6}, 9);
    PropBlock* merged = PropBlockMerge(&block, other, 1);
    ASSERT_EQ(merged, block);
    EXPECT_EQ(bytes_of(block), words({1, 0, 52, 3, 5, 4, 7, 6, 4, 9, 0, 4, 0}));
    EXPECT_EQ(item_ids(block), (std::vector<std::uint32_t>{5, 6, 0}));
    release(block);
}

TEST_F(Edit, MergeEdges) {
    PropBlock* block = int_block(1, {5});
    const Bytes before = bytes_of(block);

    EXPECT_EQ(PropBlockMerge(nullptr, block, 0), nullptr);
    EXPECT_EQ(PropBlockMerge(&block, nullptr, 1), block);
    PropBlock* none = nullptr;
    PropBlock* other = int_block(2, {6});
    EXPECT_EQ(PropBlockMerge(&none, other, 1), nullptr);

    // The heap refuses to enlarge: nothing changes and other stays the caller's.
    testheap::fail_call(1);
    EXPECT_EQ(PropBlockMerge(&block, other, 1), block);
    testheap::fail_call(0);
    EXPECT_EQ(bytes_of(block), before);

    // A size field below 28 would wrap the payload round: refused.
    for (std::uint32_t size : {0u, 27u}) {
        PropBlock* bad = heap_block(words({2, 0, size, 2, 6, 4, 7, 0, 4, 0}));
        EXPECT_EQ(PropBlockMerge(&block, bad, 1), block) << size;
        EXPECT_EQ(bytes_of(block), before) << size;
        release(bad);
    }

    // An empty block adds nothing, and is released.
    EXPECT_EQ(PropBlockMerge(&block, int_block(3, {}), 1), block);
    EXPECT_EQ(bytes_of(block), before);

    release(other);
    release(block);
}

TEST_F(Edit, MergeOfABlockIntoItself) {
    PropBlock* block = int_block(1, {5, 6});
    // Asking to release it too cannot release the result.
    ASSERT_NE(PropBlockMerge(&block, block, 1), nullptr);
    EXPECT_EQ(bytes_of(block), words({1, 0, 76, 5, 5, 4, 7, 6, 4, 7, 5, 4, 7, 6, 4, 7, 0, 4, 0}));
    release(block);
}

TEST_F(Edit, RemoveById) {
    struct Case {
        std::uint32_t id;
        int all;
        int result;
        std::vector<std::uint32_t> left;
    };
    const Case cases[] = {
        {5, 0, 1, {5, 6, 0}},
        {5, 1, 1, {6, 0}},
        {6, 1, 1, {5, 5, 0}},
        {7, 0, 1, {5, 5, 6, 0}},  // no such item: nothing changes
        {7, 1, 1, {5, 5, 6, 0}},
        {0, 1, 1, {5, 5, 6, 0}},  // the terminator is never removed
    };
    for (const Case& c : cases) {
        PropBlock* block = int_block(1, {5, 5, 6});
        PropBlock* const original = block;
        EXPECT_EQ(PropBlockRemove(block, c.id, c.all), c.result) << c.id << "/" << c.all;
        EXPECT_EQ(item_ids(block), c.left) << c.id << "/" << c.all;
        EXPECT_EQ(PropBlockCount(block), c.left.size()) << c.id << "/" << c.all;
        EXPECT_EQ(PropBlockSize(block), 16 + 12 * c.left.size()) << c.id << "/" << c.all;
        EXPECT_EQ(block, original);
        release(block);
    }
}

TEST_F(Edit, RemoveFromBlocksWithoutItems) {
    PropBlock* block = int_block(1, {});
    EXPECT_EQ(PropBlockRemove(block, 5, 1), 0);
    EXPECT_EQ(bytes_of(block), words({1, 0, 28, 1, 0, 4, 0}));
    release(block);
    EXPECT_EQ(PropBlockRemove(nullptr, 5, 1), 0);
}

TEST_F(Edit, RemoveLastOfEveryItem) {
    PropBlock* block = int_block(1, {5, 5, 5});
    EXPECT_EQ(PropBlockRemove(block, 5, 1), 1);
    EXPECT_EQ(bytes_of(block), words({1, 0, 28, 1, 0, 4, 0}));
    release(block);
}

}  // namespace
