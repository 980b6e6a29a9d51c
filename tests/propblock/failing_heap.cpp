// A heap that fails on request, always moves a block it resizes and
// scribbles over what it releases, so that code holding on to a block's old
// address reads garbage instead of passing by luck. It takes the runtime
// heap's places in the table of allocators, which the module's heap goes
// through, over whatever the table held before (the seam's counting
// allocators when they came first), so that either may go in first.
#include "propblock/failing_heap.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/memory.h"
#include "support/leak_check.h"

namespace {

using orbnet::platform::memory;
using orbnet::platform::MemoryCalls;

MemoryCalls g_below;  // the table as it was: where the bytes come from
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
    g_below.free(h);
}

void* raw_alloc(std::size_t size) {
    auto* h = static_cast<Header*>(g_below.malloc(sizeof(Header) + (size ? size : 1)));
    if (!h) return nullptr;
    h->size = size;
    return h + 1;
}

void* failing_alloc(std::size_t size) {
    if (this_call_fails()) return nullptr;
    void* block = raw_alloc(size);
    if (block) ++g_live;
    return block;
}

void* failing_zeroed(std::size_t n, std::size_t size) {
    if (size && n > SIZE_MAX / size) return nullptr;
    void* block = failing_alloc(n * size);
    if (block) std::memset(block, 0, n * size);
    return block;
}

void* failing_resize(void* block, std::size_t size) {
    if (this_call_fails()) return nullptr;
    if (!block) return failing_alloc(size);
    void* moved = raw_alloc(size);
    if (!moved) return nullptr;
    const std::size_t old = header_of(block)->size;
    std::memcpy(moved, block, old < size ? old : size);
    raw_free(block);
    return moved;
}

void failing_free(void* block) {
    if (!block) return;
    --g_live;
    raw_free(block);
}

bool install() {
    g_below = memory;
    memory.malloc = failing_alloc;
    memory.calloc = failing_zeroed;
    memory.realloc = failing_resize;
    memory.free = failing_free;
    return true;
}

}  // namespace

namespace testheap {

void fail_call(int n) { g_countdown = n > 0 ? n : 0; }
long live_blocks() { return g_live; }

namespace {
// Before main, so no block is ever taken from one heap and given back to
// the other.
[[maybe_unused]] const bool g_installed =
    (install(), orbtest::count_heap_blocks("property blocks", live_blocks), true);
}  // namespace

}  // namespace testheap
