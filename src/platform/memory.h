// Every allocation of the library goes through this table (endpoint
// records, return-code messages, the platform halves' scratch and
// per-thread texts), as system calls go through the platform's, so that
// tests can make any of them fail and count the blocks left behind. The
// allocators are the C and C++ runtime's, the same on every platform,
// so the table is written once, here. The library never changes it.
//
// A new allocator is one line of ORBNET_MEMORY_CALLS below.
#pragma once

#include <cstddef>
#include <cstdlib>

#include "platform/call_table.h"

namespace orbnet::platform {

// The object allocator: records are plain data, constructed in place in
// blocks from here (the C heap; see memory.cpp).
void* new_object_real(std::size_t size);
void delete_object_real(void* object);

}  // namespace orbnet::platform

#define ORBNET_MEMORY_CALLS(X)                                \
    /* The runtime heap */                                    \
    X(malloc, std::malloc)                                    \
    X(calloc, std::calloc)                                    \
    X(realloc, std::realloc)                                  \
    X(free, std::free)                                        \
    /* The object allocator */                                \
    X(new_object, ::orbnet::platform::new_object_real)        \
    X(delete_object, ::orbnet::platform::delete_object_real)

namespace orbnet::platform {

struct MemoryCalls {
    ORBNET_MEMORY_CALLS(ORBNET_CALL_ENTRY)
};

extern MemoryCalls memory;

}  // namespace orbnet::platform
