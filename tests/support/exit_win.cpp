// Part of every Windows test program: the program ends only once every
// thread it has made has started running. Wine 8 now and then dies of a
// real SIGSEGV (CTest shows it as SEGFAULT, after the program's last
// output) when a process ends while one of its threads is still starting;
// tests/win/exit_race.c shows it in a few lines. GoogleTest starts such a
// thread the first time a thread keeps a per-thread value (a SCOPED_TRACE,
// a failure): on Windows it watches for that thread's end from a thread of
// its own. A short test that made its first trace therefore ended right
// after starting one, and under load the start took long enough to be hit.
//
// Threads are counted as they start (DLL_THREAD_ATTACH, which a thread
// runs before its own code) and end; at exit the process's threads as the
// system lists them are compared with that count. Nothing is retried: a
// crash of the program itself still ends it with its own status.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>

#include "support/exit_win.h"

namespace {

volatile LONG g_started = 1;  // the main thread
volatile LONG g_ended = 0;

void NTAPI note_thread(PVOID, DWORD reason, PVOID) {
    if (reason == DLL_THREAD_ATTACH) InterlockedIncrement(&g_started);
    if (reason == DLL_THREAD_DETACH) InterlockedIncrement(&g_ended);
}

// Threads of this process the system lists; -1 when it lists none.
long listed_threads() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    const DWORD self = GetCurrentProcessId();
    long count = 0;
    THREADENTRY32 entry;
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ++count;
    CloseHandle(snapshot);
    return count;
}

}  // namespace

// More threads listed than started and not ended: one is still starting
// (or has ended and is not yet gone from the list). The wait is bounded;
// past it the program ends anyway and says so.
void orbtest::wait_for_starting_threads() {
    constexpr DWORD kLimitMs = 30000;
    const DWORD start = GetTickCount();
    for (;;) {
        const long listed = listed_threads();
        if (listed < 0 || listed <= g_started - g_ended) return;
        if (GetTickCount() - start > kLimitMs) {
            std::fprintf(stderr, "exit: %ld threads listed, %ld started, after %lu ms; ending anyway\n", listed,
                         static_cast<long>(g_started - g_ended), static_cast<unsigned long>(kLimitMs));
            return;
        }
        Sleep(1);
    }
}

namespace {

const int g_registered = std::atexit(orbtest::wait_for_starting_threads);

}  // namespace

// The loader calls the callbacks in the .CRT$XL* sections for every thread
// that starts or ends.
extern "C" __attribute__((section(".CRT$XLB"), used)) const PIMAGE_TLS_CALLBACK orbtest_note_thread = note_thread;
