// A heap that fails on request, always moves a block it resizes and
// scribbles over what it releases, so that code holding on to a block's old
// address reads garbage instead of passing by luck.
#include "propblock/failing_heap.h"

#include <cstdlib>
#include <cstring>

#include "propblock/heap.h"
#include "support/leak_check.h"

namespace {

int g_countdown = 0;  // calls until the one that fails; 0: none fails
long g_live = 0;

// The header before each block remembers its size, so a resize can copy.
struct alignas(std::max_align_t) Header {
    std::size_t size;
};

bool this_call_fails() {
    if (g_countdown == 0) return false;
    return --g_countdown == 0;
}

Header* header_of(void* block) { return static_cast<Header*>(block) - 1; }

void raw_free(void* block) {
    Header* h = header_of(block);
    std::memset(block, 0xDD, h->size);
    std::free(h);
}

void* raw_alloc(std::size_t size) {
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + (size ? size : 1)));
    if (!h) return nullptr;
    h->size = size;
    return h + 1;
}

}  // namespace

namespace testheap {

void fail_call(int n) { g_countdown = n > 0 ? n : 0; }
long live_blocks() { return g_live; }

namespace {
[[maybe_unused]] const bool g_counted = (orbtest::count_heap_blocks("property blocks", live_blocks), true);
}  // namespace

}  // namespace testheap

namespace orbnet {

void* prop_heap_alloc(std::size_t size) {
    if (this_call_fails()) return nullptr;
    void* block = raw_alloc(size);
    if (block) ++g_live;
    return block;
}

void* prop_heap_resize(void* block, std::size_t size) {
    if (this_call_fails()) return nullptr;
    if (!block) return prop_heap_alloc(size);
    void* moved = raw_alloc(size);
    if (!moved) return nullptr;
    const std::size_t old = header_of(block)->size;
    std::memcpy(moved, block, old < size ? old : size);
    raw_free(block);
    return moved;
}

void prop_heap_free(void* block) {
    if (!block) return;
    --g_live;
    raw_free(block);
}

}  // namespace orbnet
