// A guard page that a guarded body touched is a guard page again before
// the guard returns. The system takes the flag off a page on its first
// touch and reports the touch once; left so, a bad pointer that landed in
// another thread's stack guard page would take that thread's stack growth
// away, and the thread would later die of a stack overflow. Both guards'
// handlers call this before they unwind the body.
#pragma once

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

}  // namespace orbnet::platform
