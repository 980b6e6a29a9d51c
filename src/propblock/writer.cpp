// Building blocks front to back.
#include <cstring>

#include "platform/guarded.h"
#include "propblock/bytes.h"
#include "propblock/heap.h"
#include "propblock/propblock.h"

namespace orbnet {

struct PropWriter {
    unsigned char* begin;
    unsigned char* cur;
    std::size_t capacity;  // bytes the buffer holds; unknown (0) over a caller's buffer
    bool growable;
    bool owns_buffer;      // false over a caller's buffer
    bool failed;           // an item did not fit: the finish yields no block
};

namespace {

// Room for the header, the terminator and reserve + 4 bytes of items.
constexpr unsigned kFixedOverhead = kPropEmptyBlockBytes + 4;  // 32

std::uint64_t used(const PropWriter* w) { return static_cast<std::uint64_t>(w->cur - w->begin); }

PropWriter* make_writer(std::uint32_t id, std::uint32_t tag, unsigned char* buffer, std::size_t capacity,
                        bool growable, bool owns) {
    // The header first: should a caller's buffer fault, no writer has been
    // allocated yet to be lost with it.
    store_le32(buffer + kPropBlockIdAt, id);
    store_le32(buffer + kPropBlockTagAt, tag);
    store_le32(buffer + kPropBlockSizeAt, 0);
    store_le32(buffer + kPropBlockCountAt, 0);
    auto* w = static_cast<PropWriter*>(prop_heap_alloc(sizeof(PropWriter)));
    if (!w) return nullptr;
    *w = PropWriter{buffer, buffer + kPropHeaderBytes, capacity, growable, owns, false};
    return w;
}

// Makes room for bytes more at cur, or marks the writer failed. A fixed
// buffer of the writer's own keeps room for the terminator that the finish
// adds; a caller's buffer, whose size the writer is not told, is taken to
// hold whatever is written.
bool make_room(PropWriter* w, std::uint64_t bytes, bool terminator) {
    if (w->failed) return false;
    const std::uint64_t need = used(w) + bytes;
    if (w->growable) {
        if (need > kPropMaxBlockBytes) {
            w->failed = true;
            return false;
        }
        auto* grown = static_cast<unsigned char*>(prop_heap_resize(w->begin, static_cast<std::size_t>(need)));
        if (!grown) {
            w->failed = true;  // the old buffer stays, and is released by the finish
            return false;
        }
        w->cur = grown + (w->cur - w->begin);
        w->begin = grown;
        w->capacity = static_cast<std::size_t>(need);
        return true;
    }
    if (w->owns_buffer && need + (terminator ? 0 : kPropTerminatorBytes) > w->capacity) {
        w->failed = true;
        return false;
    }
    return true;
}

void add_item(PropWriter* w, std::uint32_t id, const void* data, unsigned size, bool terminator) {
    if (!make_room(w, kPropItemHeaderBytes + static_cast<std::uint64_t>(size), terminator)) return;
    store_le32(w->cur + kPropItemIdAt, id);
    store_le32(w->cur + kPropItemSizeAt, size);
    if (size) std::memcpy(w->cur + kPropItemHeaderBytes, data, size);
    w->cur += kPropItemHeaderBytes + size;
    store_le32(w->begin + kPropBlockCountAt, load_le32(w->begin + kPropBlockCountAt) + 1);
}

}  // namespace

PropWriter* PropWriterCreate(std::uint32_t id, std::uint32_t tag, unsigned reserve) {
    return platform::guarded<PropWriter*>(nullptr, [&]() -> PropWriter* {
        const bool growable = reserve == 0;
        const std::uint64_t capacity =
            growable ? kPropHeaderBytes : static_cast<std::uint64_t>(reserve) + kFixedOverhead;
        if (capacity > kPropMaxBlockBytes) return nullptr;
        auto* buffer = static_cast<unsigned char*>(prop_heap_alloc(static_cast<std::size_t>(capacity)));
        if (!buffer) return nullptr;
        PropWriter* w = make_writer(id, tag, buffer, static_cast<std::size_t>(capacity), growable, true);
        if (!w) prop_heap_free(buffer);
        return w;
    });
}

PropWriter* PropWriterCreateIn(std::uint32_t id, std::uint32_t tag, void* buffer) {
    return platform::guarded<PropWriter*>(nullptr, [&]() -> PropWriter* {
        if (!buffer) return nullptr;
        return make_writer(id, tag, static_cast<unsigned char*>(buffer), 0, false, false);
    });
}

void PropWriterAdd(PropWriter* writer, std::uint32_t id, const void* data, unsigned size, int free_data) {
    platform::guarded_void([&] {
        if (!writer || !data) return;
        add_item(writer, id, data, size, false);
        // Handed over with the call: released whether or not the item fitted.
        if (free_data) prop_heap_free(const_cast<void*>(data));
    });
}

void PropWriterAddInt(PropWriter* writer, std::uint32_t id, std::int32_t value) {
    unsigned char bytes[4];
    store_le32(bytes, static_cast<std::uint32_t>(value));
    PropWriterAdd(writer, id, bytes, 4, 0);
}

void PropWriterAddString(PropWriter* writer, std::uint32_t id, const char* text, int free_text) {
    if (!text) return;
    PropWriterAdd(writer, id, text, static_cast<unsigned>(std::strlen(text) + 1), free_text);
}

void PropWriterAppend(PropWriter* writer, const PropBlock* block, int free_block) {
    platform::guarded_void([&] {
        // Like an add to no writer, an append to none does nothing: the
        // block stays the caller's.
        if (!writer || !block) return;
        const std::uint32_t size = PropBlockSize(block);
        // The items before the block's end go in, whole, wherever its end
        // item lies inside its size (not always 12 bytes before it in a
        // loaded file); a size below the empty block's adds nothing. The
        // count grows by the items taken, whatever the block's count says.
        std::uint64_t end = 0;
        std::uint32_t items = 0;
        if (size >= kPropEmptyBlockBytes && PropBlockEndOffset(block, size, &end, &items)) {
            const std::uint32_t payload = static_cast<std::uint32_t>(end - kPropHeaderBytes);
            if (payload > 0 && make_room(writer, payload, false)) {
                std::memcpy(writer->cur, reinterpret_cast<const unsigned char*>(block) + kPropHeaderBytes, payload);
                writer->cur += payload;
                store_le32(writer->begin + kPropBlockCountAt, load_le32(writer->begin + kPropBlockCountAt) + items);
            }
        }
        if (free_block) prop_heap_free(const_cast<PropBlock*>(block));
    });
}

PropBlock* PropWriterFinish(PropWriter* writer, unsigned* payload_out) {
    bool owns = false;
    PropBlock* block = platform::guarded<PropBlock*>(nullptr, [&]() -> PropBlock* {
        if (!writer) return nullptr;
        const std::uint32_t terminator = 0;
        add_item(writer, 0, &terminator, sizeof terminator, true);
        unsigned char* begin = writer->begin;
        const bool ok = !writer->failed;
        owns = writer->owns_buffer;
        const std::uint32_t size = static_cast<std::uint32_t>(used(writer));
        prop_heap_free(writer);
        if (!ok) {
            if (owns) prop_heap_free(begin);
            return nullptr;
        }
        store_le32(begin + kPropBlockSizeAt, size);
        return reinterpret_cast<PropBlock*>(begin);
    });
    if (!block || !payload_out) return block;
    // The payload is stored in a guard of its own, once the block exists: a
    // bad payload_out then fails the finish without losing the block.
    const bool stored = platform::guarded<bool>(false, [&] {
        *payload_out = PropBlockSize(block) - kPropEmptyBlockBytes;
        return true;
    });
    if (stored) return block;
    if (owns) prop_heap_free(block);
    return nullptr;
}

}  // namespace orbnet
