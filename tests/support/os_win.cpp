// The Windows side of the test support: handle counts and faulting pages.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "support/support.h"

namespace orbtest {

int open_handle_count() {
    DWORD count = 0;
    if (!::GetProcessHandleCount(::GetCurrentProcess(), &count)) return -1;
    return static_cast<int>(count);
}

void* unmapped_page() {
    // Reserved, committed and released again: nothing is mapped there.
    void* p = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (p) ::VirtualFree(p, 0, MEM_RELEASE);
    return p;
}

void* noaccess_page() {
    // Kept for the life of the test program: a fault target, never freed.
    static void* page = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    return page;
}

}  // namespace orbtest
