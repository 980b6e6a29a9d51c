// The table of real allocators.
#include "platform/memory.h"

#include <new>

namespace orbnet::platform {

void* new_object_real(std::size_t size) { return ::operator new(size, std::nothrow); }
void delete_object_real(void* object) { ::operator delete(object); }

MemoryCalls memory = {ORBNET_MEMORY_CALLS(ORBNET_CALL_THUNK)};

}  // namespace orbnet::platform
