// Guard pages stay guard pages through the library's calls (why:
// docs/platform.md, "fault guard"). A touch by the library's own code
// raises an exception: both guards' handlers call rearm_guard_page before
// they unwind the body. A touch inside a system service raises nothing the
// guard could see and only fails the call: the transfers ask
// reaches_guard_page before they hand a buffer to the system.
#pragma once

#include <cstddef>

#include "platform/win/calls.h"
#include "platform/win/win.h"

namespace orbnet::platform {

inline void rearm_guard_page(const EXCEPTION_RECORD* record) {
    if (record->ExceptionCode != EXCEPTION_GUARD_PAGE || record->NumberParameters < 2) return;
    // The address touched; its page keeps the rest of its protection.
    void* const at = reinterpret_cast<void*>(record->ExceptionInformation[1]);
    MEMORY_BASIC_INFORMATION info{};
    if (sys.VirtualQuery(at, &info, sizeof info) != sizeof info || info.State != MEM_COMMIT) return;
    if (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) return;
    DWORD old = 0;
    sys.VirtualProtect(at, 1, info.Protect | PAGE_GUARD, &old);
}

// Whether a system call that moves up to size bytes at data could touch a
// guard page (guard_page.cpp). It looks at the pages' state alone and never
// at their contents.
bool reaches_guard_page(const void* data, std::size_t size);

}  // namespace orbnet::platform
