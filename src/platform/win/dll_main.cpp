// The DLL's entry point, in the DLL only: a thread that ends frees its
// name text here. Nothing is set up at load; when the DLL is unloaded
// (not at process end, where the system reclaims everything and other
// threads may still be reading theirs), every thread's text and the slot
// are released. Nothing here waits or takes a lock.
#include "platform/win/win.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* reserved) {
    using namespace orbnet::platform;
    if (reason == DLL_THREAD_DETACH) release_thread_text();
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) release_every_text();
    return TRUE;
}
