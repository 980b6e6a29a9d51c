// The thread's chain of exception frames on 32-bit Windows: its head is the
// first word of the thread block (FS:0). The fault guard links its frame
// there; the guard's tests read it to see that the chain is left as found.
#pragma once

#include "platform/win/win.h"

namespace orbnet::platform {

inline EXCEPTION_REGISTRATION_RECORD* chain_head() {
    EXCEPTION_REGISTRATION_RECORD* head;
    __asm__ __volatile__("movl %%fs:0, %0" : "=r"(head) : : "memory");
    return head;
}

inline void set_chain_head(EXCEPTION_REGISTRATION_RECORD* head) {
    __asm__ __volatile__("movl %0, %%fs:0" : : "r"(head) : "memory");
}

}  // namespace orbnet::platform
