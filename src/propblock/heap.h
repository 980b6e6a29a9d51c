// The heap property blocks live on. The library links heap.cpp (the
// runtime heap); tests link a heap that can be told to fail.
#pragma once

#include <cstddef>

namespace orbnet {

void* prop_heap_alloc(std::size_t size);
void* prop_heap_resize(void* block, std::size_t size);  // null on failure, block kept
void prop_heap_free(void* block);

}  // namespace orbnet
