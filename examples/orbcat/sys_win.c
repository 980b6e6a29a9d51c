/* The system part of orbcat over the Windows API. Standard input and output
 * are used through their handles, so bytes pass unchanged (no text mode). */
#include <windows.h>

#include <stdlib.h>

#include "sys.h"

struct orbcat_thread {
    HANDLE handle;
    void (*body)(void*);
    void* arg;
};

static CRITICAL_SECTION g_lock;

void orbcat_sys_init(void) { InitializeCriticalSection(&g_lock); }

static DWORD WINAPI run(LPVOID context) {
    orbcat_thread* thread = context;
    thread->body(thread->arg);
    return 0;
}

orbcat_thread* orbcat_thread_start(void (*body)(void*), void* arg) {
    orbcat_thread* thread = malloc(sizeof *thread);
    if (!thread) return NULL;
    thread->body = body;
    thread->arg = arg;
    thread->handle = CreateThread(NULL, 0, run, thread, 0, NULL);
    if (!thread->handle) {
        free(thread);
        return NULL;
    }
    return thread;
}

void orbcat_thread_join(orbcat_thread* thread) {
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    free(thread);
}

void orbcat_lock(void) { EnterCriticalSection(&g_lock); }
void orbcat_unlock(void) { LeaveCriticalSection(&g_lock); }

long orbcat_read_input(void* buffer, unsigned long size) {
    DWORD done = 0;
    if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, (DWORD)size, &done, NULL)) return (long)done;
    /* The writer of a pipe went away: that is the end of the input. */
    return GetLastError() == ERROR_BROKEN_PIPE ? 0 : -1;
}

int orbcat_write_output(const void* data, unsigned long size) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    const char* p = data;
    while (size > 0) {
        DWORD done = 0;
        if (!WriteFile(out, p, (DWORD)size, &done, NULL) || done == 0) return 0;
        p += done;
        size -= done;
    }
    return 1;
}
