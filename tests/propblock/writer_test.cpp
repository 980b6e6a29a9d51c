// Building blocks: the exact layout, fixed capacity, growth, appending.
#include <cstring>

#include "propblock/blocks.h"

using namespace orbnet;
using namespace blocktest;

namespace {

// Builds property blocks through the writer calls and compares the finished bytes with
// hand-written words. The path is create, add or append, then finish, which yields the block or
// null; heap blocks go back through release. A reserve of 0 gives a writer that grows, another
// value fixes the capacity, and PropWriterCreateIn writes into the caller's memory. Add calls
// report nothing, so a refused item shows up only in what finish returns. The tests share the
// counting test heap, so a block left unreleased in one of them counts as a leak.
class Writer : public HeapTest {};

// The bytes read as header (1, 0, size 40, count 2), item (id 1, size 4, value 7) and terminator
// (0, 4, 0). The count includes the terminator, and 16 + 12 + 12 gives the size of 40. The payload
// is the item bytes alone: 40 - 28 = 12.
TEST_F(Writer, OneIntItemGivesTheFortyByteBlock) {
    PropWriter* w = PropWriterCreate(1, 0, 12);
    PropWriterAddInt(w, 1, 7);
    // 99 is a value finish would not report here, so a payload left unwritten is noticed.
    unsigned payload = 99;
    PropBlock* block = PropWriterFinish(w, &payload);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes_of(block), words({1, 0, 40, 2, 1, 4, 7, 0, 4, 0}));
    EXPECT_EQ(payload, 12u);
    release(block);
}

// Finish adds the terminator even without items, so the smallest block is 16 + 12 = 28 bytes with
// a count of 1. The reserve leaves no trace in the size.
TEST_F(Writer, NoItemsGiveTheEmptyBlock) {
    for (unsigned reserve : {0u, 1u, 12u}) {
        // Four different bytes in both header words make a swapped byte order or exchanged
        // arguments visible.
        PropWriter* w = PropWriterCreate(0x01020304, 0xA0B0C0D0, reserve);
        unsigned payload = 99;
        PropBlock* block = PropWriterFinish(w, &payload);
        ASSERT_NE(block, nullptr) << "reserve " << reserve;
        EXPECT_EQ(bytes_of(block), words({0x01020304, 0xA0B0C0D0, 28, 1, 0, 4, 0})) << "reserve " << reserve;
        EXPECT_EQ(payload, 0u);
        release(block);
    }
}

// Items are packed without padding: the 3-byte string and the 3-byte raw data take 8 + 3 = 11
// bytes, so the items after them start at unaligned offsets. Readers of a block cannot assume
// alignment.
TEST_F(Writer, GrowableWriterTakesItemsOfAnySize) {
    PropWriter* w = PropWriterCreate(9, 3, 0);
    PropWriterAddInt(w, 1, -2);
    PropWriterAddString(w, 2, "ab", 0);
    const unsigned char raw[3] = {0xFF, 0x00, 0x7F};
    PropWriterAdd(w, 3, raw, 3, 0);
    PropWriterAdd(w, 4, raw, 0, 0);  // an item without data bytes
    PropBlock* block = PropWriterFinish(w, nullptr);
    ASSERT_NE(block, nullptr);
    // The size is 70 and the count 5: four items plus the terminator. -2 is stored as 0xFFFFFFFE.
    const Bytes expected = words({9, 3, 16 + 12 + 11 + 11 + 8 + 12, 5}) + words({1, 4, 0xFFFFFFFE}) +
                           words({2, 3}) + Bytes{'a', 'b', 0} + words({3, 3}) + Bytes{0xFF, 0x00, 0x7F} +
                           words({4, 0}) + words({0, 4, 0});
    EXPECT_EQ(bytes_of(block), expected);
    release(block);
}

// Null data, text or block is skipped without putting the writer into its failed state, so finish
// still returns the 28-byte empty block. A null writer is accepted as well, which lets callers
// check for failure once, at finish.
TEST_F(Writer, NullArgumentsAddNothing) {
    PropWriter* w = PropWriterCreate(1, 0, 0);
    PropWriterAdd(w, 1, nullptr, 4, 1);
    PropWriterAddString(w, 2, nullptr, 1);
    PropWriterAppend(w, nullptr, 1);
    PropWriterAdd(nullptr, 1, "x", 1, 0);
    PropWriterAddInt(nullptr, 1, 1);
    EXPECT_EQ(PropWriterFinish(nullptr, nullptr), nullptr);
    PropBlock* block = PropWriterFinish(w, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(PropBlockSize(block), 28u);
    release(block);
    EXPECT_EQ(PropWriterCreateIn(1, 0, nullptr), nullptr);
}

TEST_F(Writer, StringItemSizeCountsHeaderAndNul) {
    EXPECT_EQ(PropStringItemSize(""), 9);
    // 8 bytes of id and size, then three letters and the NUL: 12.
    EXPECT_EQ(PropStringItemSize("abc"), 12);
    EXPECT_EQ(PropStringItemSize(nullptr), 0);
}

// PropWriterCreateIn gets no length, so the caller must provide enough room: here 40 of 64 bytes
// are used. The block is the buffer itself and lives on the stack, so it is not passed to release.
TEST_F(Writer, CallersBufferHoldsTheBlock) {
    unsigned char buffer[64];
    std::memset(buffer, 0xEE, sizeof buffer);
    PropWriter* w = PropWriterCreateIn(1, 0, buffer);
    PropWriterAddInt(w, 1, 7);
    PropBlock* block = PropWriterFinish(w, nullptr);
    ASSERT_EQ(static_cast<void*>(block), static_cast<void*>(buffer));
    EXPECT_EQ(Bytes(buffer, buffer + 40), words({1, 0, 40, 2, 1, 4, 7, 0, 4, 0}));
    EXPECT_EQ(buffer[40], 0xEE);  // nothing written after the block
}

// reserve + 32 bytes hold header, terminator and reserve + 4 bytes of items.
TEST_F(Writer, FixedCapacityFailsRatherThanOverrun) {
    // An item costs 8 bytes plus its data, and the sum must not exceed reserve + 4. With reserve
    // 12 the limit is 16: data of 8 bytes just fits, 9 makes 17 and fails. With reserve 20, two
    // 4-byte items fill the 24 bytes exactly.
    struct Case {
        unsigned reserve;
        std::vector<unsigned> data_sizes;
        bool fits;
    };
    const Case cases[] = {
        {12, {4}, true},        // the return-code block
        {12, {8}, true},        // exactly reserve + 4 bytes of items
        {12, {9}, false},       // one byte more
        {12, {4, 4}, false},    // 24 bytes of items
        {20, {4, 4}, true},
        {1, {0}, false},        // an empty item still takes 8 bytes
        {4, {0}, true},
    };
    // Must stay at least as long as the largest data size in the table, since the writer copies
    // that many bytes from it.
    const unsigned char data[16] = {};
    for (const Case& c : cases) {
        PropWriter* w = PropWriterCreate(1, 0, c.reserve);
        for (unsigned size : c.data_sizes) PropWriterAdd(w, 5, data, size, 0);
        PropBlock* block = PropWriterFinish(w, nullptr);
        EXPECT_EQ(block != nullptr, c.fits) << "reserve " << c.reserve;
        // Reached with null in the cases that do not fit, so release has to accept null.
        release(block);
        EXPECT_EQ(testheap::live_blocks(), 0) << "reserve " << c.reserve;
    }
}

// Passing 1 as the last argument gives the data to the writer. With reserve 4 there is room for 8
// bytes, while the items need 24 and 12; the second is handed to a writer that has already failed
// and must still be released.
TEST_F(Writer, DataHandedOverIsReleasedEvenWhenItDoesNotFit) {
    for (unsigned reserve : {0u, 4u}) {
        PropWriter* w = PropWriterCreate(1, 0, reserve);
        // Handed-over data has to come from this heap, because the writer releases it there.
        void* data = prop_heap_alloc(16);
        std::memset(data, 1, 16);
        PropWriterAdd(w, 2, data, 16, 1);
        char* text = static_cast<char*>(prop_heap_alloc(4));
        std::memcpy(text, "abc", 4);
        PropWriterAddString(w, 3, text, 1);
        PropBlock* block = PropWriterFinish(w, nullptr);
        EXPECT_EQ(block != nullptr, reserve == 0);
        release(block);
    }
}

// Whichever heap call fails, the writer hands out either the whole block or
// nothing, and leaves nothing behind (the fixture checks the heap).
TEST_F(Writer, EveryHeapFailureEndsInNullAndNoLeak) {
    // 16 + 3 * 12 = 52 bytes, with a count of 3 for two items and the terminator.
    const Bytes whole = words({1, 0, 52, 3, 1, 4, 7, 2, 4, 8, 0, 4, 0});
    for (unsigned reserve : {0u, 24u}) {
        int failures = 0;
        // Runs past the last heap call of both writers, so the highest values of n hit nothing and
        // must yield the whole block.
        for (int n = 1; n <= 8; ++n) {
            testheap::fail_call(n);
            PropWriter* w = PropWriterCreate(1, 0, reserve);
            PropWriterAddInt(w, 1, 7);
            PropWriterAddInt(w, 2, 8);
            PropBlock* block = PropWriterFinish(w, nullptr);
            // Switches the fault off before the checks, so a leftover one cannot strike a later
            // heap call.
            testheap::fail_call(0);
            if (block) {
                EXPECT_EQ(bytes_of(block), whole) << "reserve " << reserve << ", call " << n;
            } else {
                ++failures;
            }
            release(block);
            EXPECT_EQ(testheap::live_blocks(), 0) << "reserve " << reserve << ", call " << n;
        }
        // Growable: buffer, writer, three resizes. Fixed: buffer and writer.
        EXPECT_EQ(failures, reserve == 0 ? 5 : 2) << "reserve " << reserve;
    }
}

// The result keeps the writer's own id 1, not the 2 of the appended block. Its count of 4 is one
// own item, two copied ones and a single terminator, which gives 16 + 36 + 12 = 64 bytes.
TEST_F(Writer, AppendCopiesItemsWithoutTheTerminator) {
    PropBlock* other = int_block(2, {5, 6});
    PropWriter* w = PropWriterCreate(1, 0, 0);
    PropWriterAddInt(w, 4, 1);
    PropWriterAppend(w, other, 1);  // released
    PropBlock* block = PropWriterFinish(w, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes_of(block), words({1, 0, 64, 4, 4, 4, 1, 5, 4, 7, 6, 4, 7, 0, 4, 0}));
    release(block);
}

TEST_F(Writer, AppendToAFixedWriterRespectsItsCapacity) {
    PropBlock* other = int_block(2, {5, 6});  // 24 bytes of items
    // Reserve 20 allows exactly the 24 bytes, 19 allows 23. An append that does not fit makes
    // finish return null instead of a block with some of the items.
    for (unsigned reserve : {20u, 19u}) {
        PropWriter* w = PropWriterCreate(1, 0, reserve);
        PropWriterAppend(w, other, 0);
        PropBlock* block = PropWriterFinish(w, nullptr);
        EXPECT_EQ(block != nullptr, reserve == 20) << "reserve " << reserve;
        release(block);
    }
    // Both appends passed 0, so the block stayed with the test and could be used twice.
    release(other);
}

TEST_F(Writer, AppendOfAnEmptyBlockChangesNothingButReleasesIt) {
    PropWriter* w = PropWriterCreate(1, 0, 12);
    PropWriterAddInt(w, 1, 7);
    PropWriterAppend(w, int_block(3, {}), 1);
    PropBlock* block = PropWriterFinish(w, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(bytes_of(block), words({1, 0, 40, 2, 1, 4, 7, 0, 4, 0}));
    release(block);
}

TEST_F(Writer, AppendRefusesASizeFieldBelowTheEmptyBlock) {
    // 27 is the largest refused value, one below the 28 bytes of an empty block.
    for (std::uint32_t size : {0u, 1u, 27u}) {
        // A size field that would make the payload wrap round to ~4 GB.
        PropBlock* bad = heap_block(words({3, 0, size, 2, 5, 4, 7, 0, 4, 0}));
        PropWriter* w = PropWriterCreate(1, 0, 0);
        PropWriterAppend(w, bad, 1);
        PropBlock* block = PropWriterFinish(w, nullptr);
        // Unlike an item that exceeds the capacity, a refused block does not fail the writer:
        // finish returns an empty block.
        ASSERT_NE(block, nullptr) << "size " << size;
        EXPECT_EQ(bytes_of(block), words({1, 0, 28, 1, 0, 4, 0})) << "size " << size;
        release(block);
    }
}

// Without a writer the release flag has no effect, so ownership stays with the caller. This
// differs from an append that is refused by an existing writer.
TEST_F(Writer, AppendToNoWriterLeavesTheBlockToTheCaller) {
    PropBlock* other = int_block(2, {5});
    PropWriterAppend(nullptr, other, 1);
    ASSERT_EQ(testheap::live_blocks(), 1) << "released (do not release it twice)";
    release(other);
}

}  // namespace
