// Reading blocks: the walk, finding by id, and the well-formedness test.
#include "propblock/blocks.h"

using namespace orbnet;
using namespace blocktest;

namespace {

// Checks the read side on blocks built in memory: PropBlockFirst and PropItemNext walk the items,
// PropBlockFind and PropItemFindNext search them by id, and PropBlockWellFormed judges a whole
// buffer. Positions are compared as offsets from the block's start, with the first item at 16 and
// each integer item taking 12 bytes. The searches stop at the end item or at the size field,
// whichever comes first.
class Reader : public HeapTest {};

TEST_F(Reader, EmptyBlockHoldsOnlyTheTerminator) {
    PropBlock* block = int_block(1, {});
    PropItem* first = PropBlockFirst(block);
    EXPECT_EQ(offset_of(block, first), 16);
    EXPECT_EQ(PropBlockFind(block, 0), first);
    EXPECT_EQ(PropItemNext(first), nullptr);
    for (std::uint32_t id : {1u, 7u, 0xFFFFFFFFu}) EXPECT_EQ(PropBlockFind(block, id), nullptr) << id;
    release(block);
}

TEST_F(Reader, FindReturnsTheFirstItemWithTheId) {
    PropBlock* block = int_block(1, {5, 6, 5});
    EXPECT_EQ(offset_of(block, PropBlockFind(block, 5)), 16);
    EXPECT_EQ(offset_of(block, PropBlockFind(block, 6)), 28);
    // Three items of 12 bytes follow the header, so the terminator is at 16 + 36 = 52, and id 0
    // finds it like any other item.
    EXPECT_EQ(offset_of(block, PropBlockFind(block, 0)), 52);
    EXPECT_EQ(PropBlockFind(block, 4), nullptr);
    EXPECT_EQ(PropBlockFind(nullptr, 0), nullptr);
    release(block);
}

TEST_F(Reader, SizeFieldBoundsTheSearch) {
    // Items 5 at 16, 6 at 28, the terminator at 40; only the size field changes.
    struct Case {
        std::uint32_t size;
        std::uint32_t id;
        std::ptrdiff_t found;  // -1: not found
    };
    // What counts is where an item starts, not where it ends: with size 29 item 6 is found at 28
    // although it runs to 40. The buffer holds 52 bytes in every case.
    const Case cases[] = {
        {27, 5, -1}, {27, 0, -1},  // below the empty block: nothing
        {0, 5, -1},
        {28, 5, 16}, {28, 6, -1},  // 6 starts at the size
        {29, 6, 28}, {40, 0, -1},  // the terminator starts at the size
        {41, 0, 40}, {52, 0, 40},
    };
    for (const Case& c : cases) {
        PropBlock* block = heap_block(words({1, 0, c.size, 3, 5, 4, 7, 6, 4, 7, 0, 4, 0}));
        PropItem* item = PropBlockFind(block, c.id);
        EXPECT_EQ(item ? offset_of(block, item) : -1, c.found) << "size " << c.size << ", id " << c.id;
        release(block);
    }
}

TEST_F(Reader, FindNextWalksTheItemsWithTheId) {
    PropBlock* block = int_block(1, {5, 6, 5, 7, 5});
    std::vector<std::ptrdiff_t> offsets;
    // The cap of 10 ends the loop should PropItemFindNext keep returning the same item; the
    // comparison below then fails instead of the test hanging.
    for (PropItem* item = PropBlockFind(block, 5); item && offsets.size() < 10; item = PropItemFindNext(item, 5))
        offsets.push_back(offset_of(block, item));
    EXPECT_EQ(offsets, (std::vector<std::ptrdiff_t>{16, 40, 64}));
    // Never the item itself, and nothing after the terminator.
    PropItem* six = PropBlockFind(block, 6);
    EXPECT_EQ(PropItemFindNext(six, 6), nullptr);
    PropItem* end = PropBlockFind(block, 0);
    EXPECT_EQ(PropItemFindNext(end, 0), nullptr);
    EXPECT_EQ(PropItemFindNext(end, 5), nullptr);
    EXPECT_EQ(PropItemFindNext(nullptr, 5), nullptr);
    EXPECT_EQ(item_ids(block), (std::vector<std::uint32_t>{5, 6, 5, 7, 5, 0}));
    release(block);
}

TEST_F(Reader, ItemFieldsAreLittleEndian) {
    PropBlock* block = heap_block(words({0x11223344, 0x55667788, 32, 2}) + words({0xA1B2C3D4, 0}) +
                                  words({0, 4, 0}));
    EXPECT_EQ(PropBlockId(block), 0x11223344u);
    EXPECT_EQ(PropBlockTag(block), 0x55667788u);
    EXPECT_EQ(PropBlockCount(block), 2u);
    PropItem* item = PropBlockFirst(block);
    EXPECT_EQ(PropItemId(item), 0xA1B2C3D4u);
    EXPECT_EQ(PropItemSize(item), 0u);
    // An item without data is only its 8-byte header, so the next one starts at 16 + 8 + 0 = 24.
    EXPECT_EQ(offset_of(block, PropItemNext(item)), 24);
    EXPECT_EQ(PropBlockFirst(nullptr), nullptr);
    EXPECT_EQ(PropItemNext(nullptr), nullptr);
    release(block);
}

TEST(WellFormed, AcceptsWholeBlocksOnly) {
    struct Case {
        const char* what;
        Bytes bytes;
        std::size_t length;  // bytes given; 0: all of them
        bool ok;
    };
    // The early end item is a bare header from 16 to 24, and what follows it is not examined. With
    // size 32 only 4 of the 8 header bytes of the item at 28 are inside. The huge size tests the
    // arithmetic: 16 + 8 + 0xFFFFFFFC wraps to 20 in 32 bits, which would look as if it fitted
    // into 40.
    const Case cases[] = {
        {"empty block", words({1, 0, 28, 1, 0, 4, 0}), 0, true},
        {"one item", words({1, 0, 40, 2, 1, 4, 7, 0, 4, 0}), 0, true},
        {"bytes after the size", words({1, 0, 28, 1, 0, 4, 0, 9}), 0, true},
        {"an early end item", words({1, 0, 40, 2, 0, 0, 9, 0, 4, 0}), 0, true},
        {"shorter than 28", words({1, 0, 28, 1, 0, 4, 0}), 27, false},
        {"size field past the length", words({1, 0, 40, 2, 1, 4, 7, 0, 4, 0}), 36, false},
        {"size field below 28", words({1, 0, 24, 1, 0, 4, 0}), 0, false},
        {"no end item", words({1, 0, 40, 2, 1, 4, 7, 2, 4, 7}), 0, false},
        {"item past the size", words({1, 0, 40, 2, 1, 16, 7, 0, 4, 0}), 0, false},
        {"end item past the size", words({1, 0, 36, 2, 1, 4, 7, 0, 4, 0}), 0, false},
        {"end header past the size", words({1, 0, 32, 2, 1, 4, 7, 0, 4, 0}), 0, false},
        {"huge item size", words({1, 0, 40, 2, 1, 0xFFFFFFFC, 7, 0, 4, 0}), 0, false},
    };
    for (const Case& c : cases) {
        const std::size_t length = c.length ? c.length : c.bytes.size();
        EXPECT_EQ(PropBlockWellFormed(c.bytes.data(), length), c.ok) << c.what;
    }
    EXPECT_FALSE(PropBlockWellFormed(nullptr, 40));
}

}  // namespace
