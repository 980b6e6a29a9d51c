// Fault injection through the platform layer's table of system calls, for
// programs linked with the library's code (orbnet_static) rather than the
// shared library. Faults are counted and given per thread, so a peer on
// another thread, or the test's own set-up on this one outside an armed
// window, is never touched.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.h"

namespace orbtest::seam {

enum class Fault {
    fail,       // the call fails at once with an error of its kind
    interrupt,  // an interruptible call reports EINTR/WSAEINTR before doing anything
    no_memory,  // an allocation through the table of allocators returns null
    stop,       // the process ends at once, before the call is made, as a crash or a killed
                // process ends it (SIGKILL; on Windows TerminateProcess with kStoppedCode)
};
// The exit code of a process a Fault::stop ended on Windows.
constexpr unsigned kStoppedCode = 137;

// Puts the counting replacements into the table (once per program).
void install();

// From now on this thread's calls are counted; call number nth (from 1) is
// answered with fault instead of being made. For Fault::interrupt only the
// calls that can be interrupted are counted, for Fault::no_memory only the
// allocations, and for the others no allocation.
void arm(int nth, Fault fault);
// Stops counting; returns the number of calls counted while armed.
int disarm();
// The table entry that got the fault since the last arm, or "".
std::string faulted_call();
// True when the fault went to a call whose failure the library may ignore
// by design (socket options of its tuning and time limits, shutting down
// before a close), so the export may still succeed.
bool faulted_call_may_be_ignored();

// Blocks allocated through the table of allocators and not yet released,
// on all threads together, leaving out the per-thread text of each thread
// that still runs (it lives until its thread ends).
long live_blocks();
// Handles (descriptors on POSIX) that the table of system calls made and
// has not closed: sockets and files, on all threads together.
long live_handles();

// While on, every stream receive and send, on every thread, moves at most
// one byte per call.
void trickle(bool on);

// A call this thread made while recording: "recv" and "send" with the size
// the library asked for, "shutdown both" or "shutdown" (one direction),
// "close"; on Windows "VirtualQuery", a look at the pages of memory. Calls
// answered with a fault are not made and not recorded.
struct Call {
    std::string name;
    orbnet::platform::Socket socket;
    long size;
};
// Turning recording on clears this thread's log.
void record(bool on);
std::vector<Call> recorded();

// Answers of the system that only one platform gives, or gives in its own
// way, scripted for this thread's calls until script(Answer::none).
enum class Answer {
    none,
    recv_timed_out,     // a receive ends with the time-limit error (WSAETIMEDOUT; EAGAIN)
    recv_would_block,   // a receive ends with would-block (WSAEWOULDBLOCK; EWOULDBLOCK)
    recv_reset,         // a receive finds the connection reset
    datagram_too_long,  // a datagram receive takes the datagram and fails with WSAEMSGSIZE
                        // (Linux: nothing scripted, its own MSG_TRUNC answer is used)
    connect_refused,    // a connect goes under way and the wait sees it refused: only in
                        // select's exception set (Windows), POLLERR|POLLHUP from poll (Linux)
    send_buffer_zero,   // the send-buffer size reads back as 0 (what a host's SO_SNDBUF of 0
                        // gives on Windows, its "no buffering")
    send_buffer_fails,  // reading the send-buffer size fails
};
void script(Answer answer);

}  // namespace orbtest::seam
