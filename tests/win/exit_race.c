/* The smallest program that shows wine 8 dying at exit: it starts a thread
 * and returns from main at once, while the thread may still be starting.
 * Now and then (well under 1 run in 100, more often on a loaded machine)
 * the wine process then ends by a real SIGSEGV, status 139. Run with
 * "started" it first waits until the thread runs, and never crashes.
 * tests/win/exit_race.sh counts both; support/exit_win.cpp is what every
 * test program does about it. */
#include <windows.h>
#include <string.h>

static HANDLE running;

static DWORD WINAPI idle(void* unused) {
    (void)unused;
    SetEvent(running);
    Sleep(INFINITE);
    return 0;
}

int main(int argc, char** argv) {
    running = CreateEventA(NULL, TRUE, FALSE, NULL);
    CloseHandle(CreateThread(NULL, 0, idle, NULL, 0, NULL));
    if (argc > 1 && strcmp(argv[1], "started") == 0) WaitForSingleObject(running, INFINITE);
    return 0;
}
