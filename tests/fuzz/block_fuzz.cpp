// Fuzz target: a block file from an untrusted source, loaded, walked,
// searched, edited, saved and loaded again; and the same bytes edited as a
// block that was never checked.
//
// Input: one control byte (which items to remove, what to insert), then the
// file's bytes. Besides the sanitizers' findings, a broken promise of the
// module aborts the run: a load that takes a malformed file or refuses a
// good one, a walk that leaves the block, an edit that leaves it malformed,
// a save that does not load back byte for byte.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "propblock/heap.h"
#include "propblock/propblock.h"

using namespace orbnet;

namespace {

std::string g_in;   // the file the input is written to
std::string g_out;  // the file the edited block is saved to

[[noreturn]] void broken(const char* what, int line) {
    std::fprintf(stderr, "broken promise at line %d: %s\n", line, what);
    std::abort();
}
#define CHECK(c)                          \
    do {                                  \
        if (!(c)) broken(#c, __LINE__);   \
    } while (0)

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

std::size_t offset_of(const PropBlock* block, const PropItem* item) {
    return static_cast<std::size_t>(reinterpret_cast<const std::uint8_t*>(item) -
                                    reinterpret_cast<const std::uint8_t*>(block));
}

PropBlock* heap_copy(const void* bytes, std::size_t size) {
    void* p = prop_heap_alloc(size ? size : 1);
    if (!p) std::abort();
    std::memcpy(p, bytes, size);
    return static_cast<PropBlock*>(p);
}

// The ids of a well-formed block's items up to its end item, which must all
// lie inside its size.
std::vector<std::uint32_t> walk(PropBlock* block) {
    const std::uint32_t size = PropBlockSize(block);
    std::vector<std::uint32_t> ids;
    for (PropItem* it = PropBlockFirst(block); it; it = PropItemNext(it)) {
        const std::size_t at = offset_of(block, it);
        CHECK(at + 8 <= size && at + 8 + PropItemSize(it) <= size);
        ids.push_back(PropItemId(it));
        CHECK(ids.size() <= size / 8);
    }
    CHECK(!ids.empty() && ids.back() == 0);
    return ids;
}

std::size_t occurrences(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
    return static_cast<std::size_t>(std::count(ids.begin(), ids.end(), id));
}

// Every id is found, FindNext visits each of its items once, an id no
// item has is not found.
void check_search(PropBlock* block, const std::vector<std::uint32_t>& ids) {
    std::uint32_t absent = 1;
    for (std::size_t i = 0; i < ids.size() && i < 16; ++i) {
        const std::uint32_t id = ids[i];
        PropItem* found = PropBlockFind(block, id);
        CHECK(found && PropItemId(found) == id);
        std::size_t seen = 1;
        for (PropItem* p = PropItemFindNext(found, id); p; p = PropItemFindNext(p, id)) {
            CHECK(PropItemId(p) == id && offset_of(block, p) > offset_of(block, found));
            CHECK(++seen <= ids.size());
        }
        CHECK(seen == occurrences(ids, id));
        if (id >= absent) absent = id + 1;
    }
    if (absent != 0 && occurrences(ids, absent) == 0) CHECK(PropBlockFind(block, absent) == nullptr);
}

// The bytes of a well-formed block's items, from its first to its end item.
std::uint64_t items_bytes(const PropBlock* block) {
    std::uint64_t end = 0;
    CHECK(PropBlockEndOffset(block, PropBlockSize(block), &end));
    return end - 16;
}

#define CHECK_WELL_FORMED(block) CHECK(PropBlockWellFormed((block), PropBlockSize(block)))

// The block's items reach an end item inside its size.
bool intact(const PropBlock* block) {
    std::uint64_t end = 0;
    return PropBlockEndOffset(block, PropBlockSize(block), &end);
}

// Edits of a block the loader accepted. Each leaves it intact. A removal
// may take a block whose end item is shorter than the usual 12-byte
// terminator below the 28 bytes a block needs to be edited; then the
// other edits must leave it alone.
PropBlock* edit_loaded(PropBlock* block, std::uint8_t control, const std::uint8_t* extra, std::size_t extra_size) {
    const std::vector<unsigned char> original(reinterpret_cast<unsigned char*>(block),
                                              reinterpret_cast<unsigned char*>(block) + PropBlockSize(block));
    const auto* original_block = reinterpret_cast<const PropBlock*>(original.data());
    std::vector<std::uint32_t> ids = walk(block);

    if (ids.size() > 1) {
        const std::uint32_t id = ids[control % (ids.size() - 1)];
        const bool all = control & 0x80;
        const std::size_t before = occurrences(ids, id);
        CHECK(PropBlockRemove(block, id, all) == 1);
        CHECK(intact(block));
        ids = walk(block);
        CHECK(occurrences(ids, id) == (all ? 0 : before - 1));
    }
    const bool editable = PropBlockSize(block) >= 28;

    const std::uint32_t new_id = 1000u + control;
    const unsigned n = static_cast<unsigned>(std::min<std::size_t>(extra_size, 24));
    PropItem* item = PropItemCreate(new_id, extra, n, 0);
    CHECK(item);
    const std::uint32_t before_insert = PropBlockSize(block);
    CHECK(PropBlockInsert(&block, item, 1) == (editable ? 1 : 0));
    CHECK(PropBlockSize(block) == before_insert + (editable ? 8 + n : 0));
    CHECK(intact(block));
    ids = walk(block);
    if (editable) CHECK(ids.size() >= 2 && ids[ids.size() - 2] == new_id);

    PropBlock* other = heap_copy(original.data(), original.size());
    const std::uint32_t before_merge = PropBlockSize(block);
    PropBlock* merged = PropBlockMerge(&block, other, 1);  // released once merged
    CHECK(merged == block);
    CHECK(PropBlockSize(block) == before_merge + (editable ? items_bytes(original_block) : 0));
    CHECK(intact(block));
    if (!editable) prop_heap_free(other);
    if (editable && (control & 0x40)) {
        const std::uint32_t before_self = PropBlockSize(block);
        const std::uint64_t self_items = items_bytes(block);
        merged = PropBlockMerge(&block, block, 1);  // the block itself is never released
        CHECK(merged == block);
        CHECK(PropBlockSize(block) == before_self + self_items);
        CHECK_WELL_FORMED(block);
    }
    if (editable) check_search(block, walk(block));

    // Built anew around the loaded block's items.
    PropWriter* writer = PropWriterCreate(7, 0, 0);
    CHECK(writer);
    PropWriterAddInt(writer, 1, 5);
    PropWriterAppend(writer, original_block, 0);
    PropBlock* built = PropWriterFinish(writer, nullptr);
    CHECK(built);
    CHECK_WELL_FORMED(built);
    CHECK(PropBlockSize(built) == 40 + items_bytes(original_block));
    CHECK(walk(built).front() == 1);
    prop_heap_free(built);
    return block;
}

// Edits of bytes nobody checked. Only a size field that the memory covers
// is the caller's promise; the edits must keep inside it whatever it holds.
void edit_unchecked(const std::uint8_t* data, std::size_t size, std::uint8_t control) {
    if (size < 16 || le32(data + 8) > size) return;
    PropBlock* block = heap_copy(data, size);
    PropBlockRemove(block, control & 7, control & 0x80);
    PropItem* item = PropItemCreate(control & 7, data, static_cast<unsigned>(std::min<std::size_t>(size, 8)), 0);
    CHECK(item);
    PropBlockInsert(&block, item, 1);
    static const std::uint8_t kOne[] = {9, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0,
                                        4, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0};
    PropBlock* other = heap_copy(kOne, sizeof kOne);
    PropBlockMerge(&block, other, 0);
    PropBlockRemove(block, 5, 1);
    prop_heap_free(other);
    prop_heap_free(block);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/orbnet-block-fuzz.XXXXXX";
    if (!::mkdtemp(dir)) {
        std::perror("mkdtemp");
        std::abort();
    }
    g_in = std::string(dir) + "/in.blk";
    g_out = std::string(dir) + "/out.blk";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > (1u << 20)) return -1;
    const std::uint8_t control = data[0];
    const std::uint8_t* file = data + 1;
    const std::size_t length = size - 1;

    // The gate the return-code receiver relies on: any bytes, any length.
    const bool whole = PropBlockWellFormed(file, length);

    if (!write_file(g_in, file, length)) std::abort();
    PropBlock* block = nullptr;
    const int loaded = PropBlockLoad(g_in.c_str(), &block);
    // Exactly the whole, well-formed blocks whose size is the file's load.
    CHECK((loaded != 0) == (whole && le32(file + 8) == length));
    if (loaded) {
        CHECK(block && PropBlockSize(block) == length && std::memcmp(block, file, length) == 0);
        block = edit_loaded(block, control, file, length);
        // Saved exactly when whole, and then it loads back byte for byte.
        const int saved = PropBlockSave(g_out.c_str(), block, 0);
        CHECK(saved == (PropBlockWellFormed(block, PropBlockSize(block)) ? 1 : 0));
        if (saved) {
            PropBlock* again = nullptr;
            CHECK(PropBlockLoad(g_out.c_str(), &again) == 1);
            CHECK(PropBlockSize(again) == PropBlockSize(block) &&
                  std::memcmp(again, block, PropBlockSize(block)) == 0);
            prop_heap_free(again);
        }
        prop_heap_free(block);
    } else {
        CHECK(block == nullptr);
    }

    edit_unchecked(file, length, control);
    return 0;
}
