/* Stands in for the compiler's shared runtime a mingw-built host may have
 * loaded (libgcc_s_dw2-1.dll, 32-bit; libgcc_s_seh-1.dll, 64-bit): the two
 * functions through which start-up code would register a DLL's unwind
 * tables with it, counting their calls. test_win_startup loads it before
 * orbnet.dll. It is linked without start-up files and has an entry point
 * of its own: the compiler's start-up code, looking for a DLL of this
 * name, would find the stub itself and count its own registration. */
#include <windows.h>

BOOL WINAPI DllMainCRTStartup(HINSTANCE module, DWORD reason, LPVOID reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return TRUE;
}

static volatile LONG calls;

__declspec(dllexport) void __register_frame_info(const void* begin, void* object) {
    (void)begin;
    (void)object;
    InterlockedIncrement(&calls);
}

__declspec(dllexport) void* __deregister_frame_info(const void* begin) {
    (void)begin;
    InterlockedIncrement(&calls);
    return NULL;
}

__declspec(dllexport) long stub_calls(void) { return calls; }
