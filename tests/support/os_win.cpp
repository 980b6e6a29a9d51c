// The Windows side of the test support: handle counts and faulting pages.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <vector>

#include "support/support.h"

namespace orbtest {
namespace {

// One entry of the system's handle list (information class 16), as the
// 32-bit system lays it out.
struct HandleEntry {
    ULONG process_id;
    UCHAR object_type;
    UCHAR flags;
    USHORT value;
    void* object;
    ULONG access;
};
struct HandleList {
    ULONG count;
    HandleEntry entries[1];
};

using QuerySystemInformation = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);

// This process's entries in the system's handle list; -1 when it cannot be read.
int count_in_system_list() {
    auto query = reinterpret_cast<QuerySystemInformation>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return -1;
    constexpr ULONG kHandleInformation = 16;
    constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
    std::vector<unsigned char> buffer(1 << 16);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        LONG status = query(kHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == kLengthMismatch) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (status != 0) return -1;
        const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
        const DWORD self = ::GetCurrentProcessId();
        int count = 0;
        for (ULONG i = 0; i < list->count; ++i) count += list->entries[i].process_id == self;
        return count;
    }
    return -1;
}

}  // namespace

int open_handle_count() {
    // GoogleTest opens a handle to each thread the first time it keeps a
    // value for that thread (a trace, say) and holds it for the thread's
    // life: taken now, that handle is in every count, first one included.
    { SCOPED_TRACE("counting handles"); }
    DWORD count = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count > 0) return static_cast<int>(count);
    // A running process always holds handles: a count of 0 is a stub's
    // answer (wine's), and the system's handle list has the real one.
    return count_in_system_list();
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
