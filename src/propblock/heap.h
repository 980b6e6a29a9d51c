// The heap property blocks live on: the runtime heap, so a caller releases
// a block with free(), reached through the table of allocators
// (platform/memory.h), where tests put a heap that can refuse a block.
#pragma once

#include <cstddef>

namespace orbnet {

void* prop_heap_alloc(std::size_t size);
void* prop_heap_resize(void* block, std::size_t size);  // null on failure, block kept
void prop_heap_free(void* block);

}  // namespace orbnet
