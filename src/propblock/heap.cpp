// The property block heap (heap.h): the table of allocators' runtime heap.
#include "propblock/heap.h"

#include "platform/memory.h"

namespace orbnet {

void* prop_heap_alloc(std::size_t size) { return platform::memory.malloc(size); }
void* prop_heap_resize(void* block, std::size_t size) { return platform::memory.realloc(block, size); }
void prop_heap_free(void* block) { platform::memory.free(block); }

}  // namespace orbnet
