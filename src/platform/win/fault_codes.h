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
//   would from any code run that close to the end of the stack.
#pragma once

#include "platform/win/win.h"

namespace orbnet::platform {

inline bool guard_absorbs(DWORD code) {
    constexpr DWORD kSeverity = 0xC0000000u;
    constexpr DWORD kInformational = 0x40000000u;
    if ((code & kSeverity) == kInformational) return false;
    return code != EXCEPTION_BREAKPOINT && code != EXCEPTION_SINGLE_STEP && code != EXCEPTION_STACK_OVERFLOW;
}

}  // namespace orbnet::platform
