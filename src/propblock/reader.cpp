// Reading blocks: fields, the item walk and the search by id.
#include <cstring>

#include "platform/guarded.h"
#include "propblock/bytes.h"
#include "propblock/propblock.h"

namespace orbnet {
namespace {

const unsigned char* bytes(const void* p) { return static_cast<const unsigned char*>(p); }
unsigned char* bytes(void* p) { return static_cast<unsigned char*>(p); }

}  // namespace

std::uint32_t PropBlockId(const PropBlock* block) { return load_le32(bytes(block) + kPropBlockIdAt); }
std::uint32_t PropBlockTag(const PropBlock* block) { return load_le32(bytes(block) + kPropBlockTagAt); }
std::uint32_t PropBlockSize(const PropBlock* block) { return load_le32(bytes(block) + kPropBlockSizeAt); }
std::uint32_t PropBlockCount(const PropBlock* block) { return load_le32(bytes(block) + kPropBlockCountAt); }
std::uint32_t PropItemId(const PropItem* item) { return load_le32(bytes(item) + kPropItemIdAt); }
std::uint32_t PropItemSize(const PropItem* item) { return load_le32(bytes(item) + kPropItemSizeAt); }
const unsigned char* PropItemData(const PropItem* item) { return bytes(item) + kPropItemHeaderBytes; }

PropItem* PropBlockFirst(PropBlock* block) {
    return platform::guarded<PropItem*>(nullptr, [&]() -> PropItem* {
        if (!block) return nullptr;
        return reinterpret_cast<PropItem*>(bytes(block) + kPropHeaderBytes);
    });
}

namespace {

// Steps over the 8 header bytes and the data: an item with 5 data bytes has its successor 13 bytes
// on. An id of 0 ends the walk. The item's size is taken as it stands, with no block bound to hold
// it against.
PropItem* next_item(PropItem* item) {
    if (!item || PropItemId(item) == 0) return nullptr;
    return reinterpret_cast<PropItem*>(bytes(item) + kPropItemHeaderBytes + PropItemSize(item));
}

}  // namespace

PropItem* PropItemNext(PropItem* item) {
    return platform::guarded<PropItem*>(nullptr, [&] { return next_item(item); });
}

PropItem* PropBlockFind(PropBlock* block, std::uint32_t id) {
    return platform::guarded<PropItem*>(nullptr, [&]() -> PropItem* {
        if (!block) return nullptr;
        const std::uint32_t size = PropBlockSize(block);
        if (size < kPropEmptyBlockBytes) return nullptr;
        PropItem* item = reinterpret_cast<PropItem*>(bytes(block) + kPropHeaderBytes);
        std::uint64_t offset = kPropHeaderBytes;
        while (item && offset < size) {
            if (PropItemId(item) == id) return item;
            item = next_item(item);
            if (item) offset = static_cast<std::uint64_t>(bytes(item) - bytes(block));
        }
        return nullptr;
    });
}

PropItem* PropItemFindNext(PropItem* item, std::uint32_t id) {
    return platform::guarded<PropItem*>(nullptr, [&]() -> PropItem* {
        for (item = next_item(item); item; item = next_item(item)) {
            if (PropItemId(item) == id) return item;
        }
        return nullptr;
    });
}

int PropStringItemSize(const char* text) {
    // The item's header, the text and its NUL.
    return text ? static_cast<int>(std::strlen(text)) + static_cast<int>(kPropItemHeaderBytes + 1) : 0;
}

bool PropBlockEndOffset(const void* data, std::uint64_t size, std::uint64_t* offset, std::uint32_t* items) {
    std::uint64_t at = kPropHeaderBytes;
    std::uint32_t passed = 0;
    while (at + kPropItemHeaderBytes <= size) {
        const unsigned char* item = bytes(data) + at;
        const std::uint64_t end = at + kPropItemHeaderBytes + load_le32(item + kPropItemSizeAt);
        if (end > size) return false;
        if (load_le32(item + kPropItemIdAt) == 0) {
            *offset = at;
            if (items) *items = passed;
            return true;
        }
        at = end;
        ++passed;
    }
    return false;
}

bool PropBlockWellFormed(const void* data, std::size_t length) {
    if (!data || length < kPropEmptyBlockBytes) return false;
    const std::uint32_t size = load_le32(bytes(data) + kPropBlockSizeAt);
    if (size < kPropEmptyBlockBytes || size > length) return false;
    std::uint64_t end = 0;
    return PropBlockEndOffset(data, size, &end);
}

}  // namespace orbnet
