// Bad pointers from the caller end in each operation's failure result, with
// nothing leaked and nothing half-done.
#include <cstring>

#include "propblock/blocks.h"

using namespace orbnet;
using namespace blocktest;

namespace {

class Guard : public FileTest {};

template <class T>
T* bad() {
    return static_cast<T*>(noaccess_page());
}

TEST_F(Guard, ReaderFaultsGiveNull) {
    ASSERT_NE(noaccess_page(), nullptr);
    EXPECT_EQ(PropBlockFind(bad<PropBlock>(), 0), nullptr);
    EXPECT_EQ(PropItemNext(bad<PropItem>()), nullptr);
    EXPECT_EQ(PropItemFindNext(bad<PropItem>(), 1), nullptr);
}

TEST_F(Guard, WriterFaultsLeaveTheWriterUsable) {
    EXPECT_EQ(PropWriterCreateIn(1, 0, noaccess_page()), nullptr);
    for (unsigned reserve : {0u, 40u}) {
        PropWriter* w = PropWriterCreate(1, 0, reserve);
        PropWriterAddInt(w, 1, 7);
        PropWriterAdd(w, 2, noaccess_page(), 4, 1);  // faults: not released, not added
        PropWriterAppend(w, bad<PropBlock>(), 1);
        PropWriterAdd(bad<PropWriter>(), 2, "x", 1, 0);
        PropBlock* block = PropWriterFinish(w, nullptr);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(bytes_of(block), words({1, 0, 40, 2, 1, 4, 7, 0, 4, 0}));
        release(block);
    }
}

TEST_F(Guard, FinishWithABadPayloadPointerReleasesTheBlock) {
    for (unsigned reserve : {0u, 12u}) {
        PropWriter* w = PropWriterCreate(1, 0, reserve);
        PropWriterAddInt(w, 1, 7);
        EXPECT_EQ(PropWriterFinish(w, bad<unsigned>()), nullptr);
    }
    EXPECT_EQ(PropWriterFinish(bad<PropWriter>(), nullptr), nullptr);
}

TEST_F(Guard, EditFaults) {
    EXPECT_EQ(PropItemCreate(1, noaccess_page(), 4, 1), nullptr);  // its new buffer released

    PropBlock* block = int_block(1, {5});
    const Bytes before = bytes_of(block);
    PropItem* item = PropItemCreate(2, "abcd", 4, 0);
    EXPECT_EQ(PropBlockInsert(&block, bad<PropItem>(), 1), 0);
    EXPECT_EQ(PropBlockInsert(bad<PropBlock*>(), item, 1), 0);  // item left to the caller
    // A reference that can be read but not written: the block must not move
    // behind the caller's back.
    PropBlock** readonly = readonly_pointer_to(block);
    EXPECT_EQ(PropBlockInsert(readonly, item, 0), 0);
    EXPECT_EQ(*readonly, block);
    EXPECT_EQ(PropBlockMerge(readonly, block, 0), block);
    EXPECT_EQ(bytes_of(block), before);

    EXPECT_EQ(PropBlockMerge(&block, bad<PropBlock>(), 1), block);
    EXPECT_EQ(PropBlockMerge(bad<PropBlock*>(), block, 0), nullptr);
    EXPECT_EQ(PropBlockRemove(bad<PropBlock>(), 5, 1), 0);
    EXPECT_EQ(bytes_of(block), before);
    release(item);
    release(block);
}

TEST_F(Guard, FileFaults) {
    const std::string file = path("block");
    const Bytes old = words({9, 9, 28, 1, 0, 4, 0});
    write_file(file, old);
    const int files_before = open_file_count();

    EXPECT_EQ(PropBlockSave(file.c_str(), bad<PropBlock>(), 0), 0);
    PropBlock* block = int_block(1, {5});
    EXPECT_EQ(PropBlockSave(bad<char>(), block, 1), 0);  // released all the same
    EXPECT_EQ(read_file(file), old);
    EXPECT_EQ(names(), std::vector<std::string>{"block"});

    // The block is read and checked, then cannot be handed out: released.
    EXPECT_EQ(PropBlockLoad(file.c_str(), bad<PropBlock*>()), 0);
    EXPECT_EQ(PropBlockLoad(bad<char>(), &block), 0);
    EXPECT_EQ(open_file_count(), files_before);
}

}  // namespace
