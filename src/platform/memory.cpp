// The table of real allocators.
#include "platform/memory.h"

namespace orbnet::platform {

// Objects come from the C runtime's heap: the library links no part of the
// C++ runtime, whose operator new would bring its exception machinery.
void* new_object_real(std::size_t size) { return std::malloc(size ? size : 1); }
void delete_object_real(void* object) { std::free(object); }

MemoryCalls memory = {ORBNET_MEMORY_CALLS(ORBNET_CALL_THUNK)};

}  // namespace orbnet::platform
