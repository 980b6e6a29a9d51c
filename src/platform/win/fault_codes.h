// Which structured exceptions a guarded body absorbs: every one raised
// inside it, as a catch-all handler would, except the informational ones
// (debug output, thread naming, console control), breakpoints and single
// steps, a stack overflow, a heap corruption and an invalid handle.
// Why: docs/platform.md, "fault guard".
#pragma once

#include "platform/win/win.h"

namespace orbnet::platform {

inline constexpr DWORD kHeapCorruption = 0xC0000374u;  // STATUS_HEAP_CORRUPTION
inline constexpr DWORD kInvalidHandle = 0xC0000008u;   // STATUS_INVALID_HANDLE

inline bool guard_absorbs(DWORD code) {
    constexpr DWORD kSeverity = 0xC0000000u;
    constexpr DWORD kInformational = 0x40000000u;
    if ((code & kSeverity) == kInformational) return false;
    switch (code) {
        case EXCEPTION_BREAKPOINT:
        case EXCEPTION_SINGLE_STEP:
        case EXCEPTION_STACK_OVERFLOW:
        case kHeapCorruption:
        case kInvalidHandle:
            return false;
        default:
            return true;
    }
}

}  // namespace orbnet::platform
