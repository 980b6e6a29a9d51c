// The guard-page look of the transfers (guard_page.h says why).
#include <cstdint>

#include "platform/win/guard_page.h"

namespace orbnet::platform {

// One query answers for a whole region of pages alike, so a buffer inside
// one allocation costs one query. The system moves a transfer's bytes from
// the start on and stops at the first page it cannot use: the look stops
// there too, at memory that is not committed (free or only reserved, whose
// protection the query leaves undefined) or has no access, and the call
// fails or ends short as it would without the look. A size larger than the
// data the call moves (a receive that gets less, memory reserved past the
// data) keeps working; only a guard page the system could reach before
// such a stop refuses the call.
bool reaches_guard_page(const void* data, std::size_t size) {
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    std::uintptr_t at = start;
    MEMORY_BASIC_INFORMATION info;
    // Counted from the start, so that a region ending at the top of the
    // address space ends the look too.
    while (at - start < size && sys.VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) == sizeof info &&
           info.State == MEM_COMMIT && !(info.Protect & PAGE_NOACCESS)) {
        if (info.Protect & PAGE_GUARD) return true;
        at = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
    }
    return false;
}

}  // namespace orbnet::platform
