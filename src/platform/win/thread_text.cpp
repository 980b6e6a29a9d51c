// The text the name calls hand out, one buffer per thread, the library's
// own (why: docs/platform.md, "name lookups"). The slot is allocated by the
// first name call of the process (nothing is set up when the DLL loads); a
// thread's buffer by its first name call, from the library's table of
// allocators, and put on the list of texts (text_list.h); it is freed when
// the thread ends, and every one still there when the DLL is unloaded (see
// dll_main.cpp). The list needs no lock: its one taker at a time is the
// DLL's entry point (or, in a program holding the library's code, its TLS
// callback), whose calls the system makes one at a time (DllMain's
// documentation: the notifications are serialized).
#include "platform/memory.h"
#include "platform/text_list.h"
#include "platform/thread_text.h"
#include "platform/win/calls.h"
#include "platform/win/win.h"

namespace orbnet::platform {
namespace {

volatile LONG g_slot = static_cast<LONG>(TLS_OUT_OF_INDEXES);

// Two threads that race to allocate the slot keep the first and free the
// other; one that could not be allocated is tried again on the next call.
DWORD text_slot() {
    const LONG none = static_cast<LONG>(TLS_OUT_OF_INDEXES);
    LONG slot = ::InterlockedCompareExchange(&g_slot, none, none);
    if (slot != none) return static_cast<DWORD>(slot);
    const DWORD fresh = sys.TlsAlloc();
    if (fresh == TLS_OUT_OF_INDEXES) return TLS_OUT_OF_INDEXES;
    slot = ::InterlockedCompareExchange(&g_slot, static_cast<LONG>(fresh), none);
    if (slot == none) return fresh;
    sys.TlsFree(fresh);
    return static_cast<DWORD>(slot);
}

}  // namespace

char* thread_text(std::size_t* size) {
    const DWORD slot = text_slot();
    if (slot == TLS_OUT_OF_INDEXES) return nullptr;
    auto* text = static_cast<ListedText*>(sys.TlsGetValue(slot));
    if (!text) {
        text = static_cast<ListedText*>(memory.malloc(sizeof(ListedText)));
        if (!text) return nullptr;
        if (!sys.TlsSetValue(slot, text)) {
            memory.free(text);
            return nullptr;
        }
        list_text(text);
    }
    *size = kTextSize;
    return text->chars;
}

void release_thread_text() {
    const LONG none = static_cast<LONG>(TLS_OUT_OF_INDEXES);
    const LONG slot = ::InterlockedCompareExchange(&g_slot, none, none);
    if (slot == none) return;
    if (void* text = sys.TlsGetValue(static_cast<DWORD>(slot))) {
        free_listed_text(static_cast<ListedText*>(text));
        sys.TlsSetValue(static_cast<DWORD>(slot), nullptr);
    }
}

void release_every_text() {
    free_every_listed_text();
    const LONG none = static_cast<LONG>(TLS_OUT_OF_INDEXES);
    const LONG slot = ::InterlockedExchange(&g_slot, none);
    if (slot != none) sys.TlsFree(static_cast<DWORD>(slot));
}

}  // namespace orbnet::platform
