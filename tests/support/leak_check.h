// The check around every test of every test program (their main,
// test_main.cpp): the descriptors (file and socket handles on Windows) open at a test's
// start must be the ones open at its end, and so must the heap blocks and
// the library's handles where the program can count them. A test that leaves anything behind fails,
// named, with what it left. The checks a test makes itself stay where a
// leak is the behaviour it is about; this one catches the leaks of all the
// others.
#pragma once

namespace orbtest {

// For a test that keeps something open on purpose past its end (a thread
// it cannot join, say): called in the test, it skips the check for that
// test only and prints why instead.
void leaves_behind(const char* why);
// For a test after which up to at_most handles more may be open that are
// not the test's or the library's to release (the system's, made on first
// use): the heap check and the rest of the handle check stay.
void may_leave_handles(int at_most, const char* why);

// The one case of it seen so far, under wine: each load and unload of a
// DLL built with mingw's static C++ runtime (a DLL of one function that
// throws leaves the same handle). The events and semaphores that threads
// and system locks get are not counted at all (open_files_and_sockets).
void dll_unloads_may_leave_a_handle();

// A program whose heap blocks can be counted names the counter (before
// main runs, from a static initializer): the seam counts what the library
// allocates through its table of allocators, the property block tests
// their own heap.
void count_heap_blocks(const char* what, long (*live)());
// The same for the handles the library's code makes, counted where they are
// made and closed (the seam, through the table of system calls). On Windows
// this count is then the handle check, in place of the system's count of
// open files and sockets, which also holds handles wine opens for itself
// as the machine's load has it; on Linux the system's count stays as well,
// exact as it is.
void count_handles(const char* what, long (*live)());

// Puts the check in place (test_main.cpp does, once).
void add_leak_check();

}  // namespace orbtest
