// Editing finished blocks in place: standalone items, insertion before the
// end, merging another block's items, removal by id.
//
// Every edit first finds the block's end (its first item with id 0) with a
// walk that reads only inside the block's size field, and refuses a block
// whose items do not reach such an end inside it. The bytes from the end to
// the size (normally just the 12 terminator bytes) move as one, so an edit
// never reads or writes outside the size it is given and the memory it
// resized to.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/guarded.h"
#include "propblock/bytes.h"
#include "propblock/heap.h"
#include "propblock/propblock.h"

namespace orbnet {
namespace {

unsigned char* bytes(void* p) { return static_cast<unsigned char*>(p); }
const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }

// The block's size when it is at least the empty block's and its end lies
// inside it; end receives the end's offset.
bool editable(const PropBlock* block, std::uint32_t* size, std::uint64_t* end) {
    *size = PropBlockSize(block);
    return *size >= kPropEmptyBlockBytes && PropBlockEndOffset(block, *size, end);
}

// Grows *ref to size + extra_size bytes, puts the extra bytes at offset end
// (the block's end item) and moves what was there after them. The extra
// bytes are copied into the new room first and only then rotated into
// place, so a fault while reading them leaves the block as it was, merely
// larger in memory. Returns false, the block untouched, when it cannot
// grow. The header fields are the caller's to update.
bool open_and_fill(PropBlock** ref, std::uint32_t size, std::uint64_t end, const void* extra,
                   std::uint64_t extra_size) {
    PropBlock* block = *ref;
    // Rewriting the caller's pointer with its own value: a reference that
    // cannot be written faults here, before the block may move.
    *static_cast<PropBlock* volatile*>(ref) = block;
    // Extra bytes from inside the block itself (an item found in it, or the
    // block merged into itself) are at the same offset after a move.
    const std::uintptr_t base = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t source = reinterpret_cast<std::uintptr_t>(extra);
    const bool inside = source >= base && source - base < size;
    void* grown = prop_heap_resize(block, static_cast<std::size_t>(size + extra_size));
    if (!grown) return false;
    *ref = static_cast<PropBlock*>(grown);
    unsigned char* b = bytes(grown);
    const unsigned char* from = inside ? b + (source - base) : bytes(extra);
    std::memmove(b + size, from, static_cast<std::size_t>(extra_size));
    std::rotate(b + end, b + size, b + size + extra_size);
    return true;
}

void add_to_header(PropBlock* block, std::uint32_t grow, std::uint32_t items) {
    store_le32(bytes(block) + kPropBlockSizeAt, PropBlockSize(block) + grow);
    store_le32(bytes(block) + kPropBlockCountAt, PropBlockCount(block) + items);
}

}  // namespace

PropItem* PropItemCreate(std::uint32_t id, const void* data, unsigned size, int free_data) {
    // The new buffer is held outside the guarded body: should copying the
    // data fault, it is released instead of lost.
    unsigned char* volatile made = nullptr;
    PropItem* item = platform::guarded<PropItem*>(nullptr, [&]() -> PropItem* {
        if (!data) return nullptr;
        const std::uint64_t total = kPropItemHeaderBytes + static_cast<std::uint64_t>(size);
        if (total > SIZE_MAX) return nullptr;
        auto* buffer = static_cast<unsigned char*>(prop_heap_alloc(static_cast<std::size_t>(total)));
        if (!buffer) return nullptr;
        made = buffer;
        store_le32(buffer + kPropItemIdAt, id);
        store_le32(buffer + kPropItemSizeAt, size);
        if (size) std::memcpy(buffer + kPropItemHeaderBytes, data, size);
        if (free_data) prop_heap_free(const_cast<void*>(data));
        return reinterpret_cast<PropItem*>(buffer);
    });
    if (!item && made) prop_heap_free(made);
    return item;
}

int PropBlockInsert(PropBlock** block, PropItem* item, int free_item) {
    return platform::guarded<int>(0, [&]() -> int {
        if (!item) return 0;
        const std::uint64_t length = kPropItemHeaderBytes + static_cast<std::uint64_t>(PropItemSize(item));
        int result = 0;
        std::uint32_t size = 0;
        std::uint64_t end = 0;
        if (block && *block && editable(*block, &size, &end) && size + length <= kPropMaxBlockBytes &&
            open_and_fill(block, size, end, item, length)) {
            add_to_header(*block, static_cast<std::uint32_t>(length), 1);
            result = 1;
        }
        // Handed over with the call: released whether or not it went in.
        if (free_item) prop_heap_free(item);
        return result;
    });
}

PropBlock* PropBlockMerge(PropBlock** block, const PropBlock* other, int free_other) {
    if (!block) return nullptr;
    PropBlock* result = nullptr;
    const bool finished = platform::guarded<bool>(false, [&] {
        result = *block;
        if (!other || !result) return true;
        const std::uint32_t other_size = PropBlockSize(other);
        // The items before other's end go in, whole: a block whose end item
        // is not the 12-byte terminator right at its size (a loaded file
        // may say so) has them elsewhere than its size alone tells.
        // The count grows by the items taken, not by other's count field: an
        // item with id 0 in its middle leaves the ones after it out.
        std::uint64_t other_end = 0;
        std::uint32_t other_items = 0;
        if (other_size < kPropEmptyBlockBytes || !PropBlockEndOffset(other, other_size, &other_end, &other_items))
            return true;
        const std::uint32_t payload = static_cast<std::uint32_t>(other_end - kPropHeaderBytes);
        std::uint32_t size = 0;
        std::uint64_t end = 0;
        if (!editable(result, &size, &end)) return true;
        if (size + static_cast<std::uint64_t>(payload) > kPropMaxBlockBytes) return true;
        const bool self = other == result;
        if (!open_and_fill(block, size, end, bytes(other) + kPropHeaderBytes, payload)) return true;
        result = *block;
        add_to_header(result, payload, other_items);
        // A block merged into itself is the result and stays.
        if (free_other && !self) prop_heap_free(const_cast<PropBlock*>(other));
        return true;
    });
    if (finished) return result;
    // After a fault the block may already have moved: what the caller's
    // pointer now says is the answer.
    return platform::guarded<PropBlock*>(nullptr, [&] { return *block; });
}

int PropBlockRemove(PropBlock* block, std::uint32_t id, int all) {
    return platform::guarded<int>(0, [&]() -> int {
        std::uint32_t size = 0;
        std::uint64_t end = 0;
        if (!block || !editable(block, &size, &end)) return 0;
        if (end == kPropHeaderBytes) return 0;  // no items
        // The end item is never removed: asking for id 0 removes nothing.
        if (id == 0) return 1;
        unsigned char* b = bytes(block);
        std::uint64_t at = kPropHeaderBytes;
        while (at < end) {
            const std::uint64_t length = kPropItemHeaderBytes + load_le32(b + at + kPropItemSizeAt);
            if (load_le32(b + at + kPropItemIdAt) != id) {
                at += length;
                continue;
            }
            std::memmove(b + at, b + at + length, static_cast<std::size_t>(size - at - length));
            size -= static_cast<std::uint32_t>(length);
            end -= length;
            store_le32(b + kPropBlockSizeAt, size);
            store_le32(b + kPropBlockCountAt, PropBlockCount(block) - 1);
            if (!all) break;
        }
        // The memory keeps its old size: the block must not move, since the
        // caller's pointer is not updated, and a resize may move it.
        return 1;
    });
}

}  // namespace orbnet
