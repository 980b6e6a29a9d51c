// Which structured exceptions a guarded body absorbs: every one raised
// inside it, as a catch-all handler would, except
// - the informational ones (debug output, thread naming, console control):
//   they are messages to whoever listens, not faults, and the code that
//   raised them goes on when nobody takes them;
// - breakpoints and single steps: they belong to a debugger;
// - a stack overflow: the handler would run and unwind on the last few
//   kilobytes below the stack's guard page, and the thread would come back
//   without a guard page, so its next overflow would end the process with no
//   handler called at all. The host's own handlers see it instead, as they
//   would from any code run that close to the end of the stack;
// - a heap corruption (STATUS_HEAP_CORRUPTION): the process heap is already
//   damaged, whoever damaged it; ending the body would only let the host
//   go on allocating from it, and the host decides whether it may;
// - an invalid handle (STATUS_INVALID_HANDLE): raised only when the host
//   asked for strict handle checks, a mitigation that stops the process at
//   the first bad handle; absorbing it would switch that off.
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
