// Property blocks on the runtime heap, so a caller releases them with free().
#include "propblock/heap.h"

#include <cstdlib>

namespace orbnet {

void* prop_heap_alloc(std::size_t size) { return std::malloc(size); }
void* prop_heap_resize(void* block, std::size_t size) { return std::realloc(block, size); }
void prop_heap_free(void* block) { std::free(block); }

}  // namespace orbnet
