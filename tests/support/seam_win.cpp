// The seam over the Windows table of calls.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "platform/win/calls.h"
#include "support/exit_win.h"
#include "support/seam_handles_win.h"
#include "support/seam_hook.h"

namespace orbtest::seam {

using orbnet::platform::SystemCalls;
using orbnet::platform::sys;

// One code for socket and file calls (seam_files_win.cpp) alike:
// WSAGetLastError and GetLastError read the same per-thread value.
void set_error(Act act) { ::WSASetLastError(act == Act::interrupt ? WSAEINTR : WSAENETDOWN); }
void set_error_code(int code) { ::WSASetLastError(code); }

void end_process_now() {
    // Not while a thread is starting, which wine does not survive (exit_win.cpp).
    orbtest::wait_for_starting_threads();
    ::TerminateProcess(::GetCurrentProcess(), kStoppedCode);
    std::_Exit(static_cast<int>(kStoppedCode));  // not reached: the process has ended
}

int recv_error_for(Answer answer) {
    switch (answer) {
        case Answer::recv_timed_out:
            return WSAETIMEDOUT;
        case Answer::recv_would_block:
            return WSAEWOULDBLOCK;
        case Answer::recv_reset:
            return WSAECONNRESET;
        default:
            return 0;
    }
}

// A program that holds the library's code has no DLL entry point to free a
// thread's text when the thread ends: a TLS callback of the program's does
// what dll_main.cpp does in the DLL.
void NTAPI release_text_at_thread_end(void*, DWORD reason, void*) {
    if (reason == DLL_THREAD_DETACH) orbnet::platform::release_thread_text();
}
extern "C" __attribute__((section(".CRT$XLF"), used)) const PIMAGE_TLS_CALLBACK orbtest_release_text =
    release_text_at_thread_end;

std::uint64_t current_thread() { return ::GetCurrentThreadId(); }

bool thread_alive(std::uint64_t thread) {
    const HANDLE h = ::OpenThread(SYNCHRONIZE, FALSE, static_cast<DWORD>(thread));
    if (!h) return false;
    const bool running = ::WaitForSingleObject(h, 0) == WAIT_TIMEOUT;
    ::CloseHandle(h);
    return running;
}

namespace {

int fail_with(int code) {
    ::WSASetLastError(code);
    return SOCKET_ERROR;
}

// The layer under the fault hooks (seam_hook.h).
SystemCalls g_real;

int closesocket_inner(SOCKET s) { return layered_close(g_real.closesocket, s); }

// Every handle the table makes is counted where it is made and where it is
// closed. The entries that make one are the ones whose result is a handle:
// a new one without a counting layer here stops the program at its start
// (check_handle_counted, seam_handles_win.h).
SOCKET made(SOCKET s) {
    if (s != INVALID_SOCKET) handle_made();
    return s;
}
SOCKET socket_inner(int family, int type, int protocol) { return made(g_real.socket(family, type, protocol)); }
SOCKET WSASocketW_inner(int family, int type, int protocol, LPWSAPROTOCOL_INFOW info, GROUP group, DWORD flags) {
    return made(g_real.WSASocketW(family, type, protocol, info, group, flags));
}
SOCKET accept_inner(SOCKET s, sockaddr* a, int* n) { return made(g_real.accept(s, a, n)); }

// What the library keeps as a thread's text is what it sets as the thread's value.
BOOL TlsSetValue_inner(DWORD slot, void* value) {
    const BOOL ok = g_real.TlsSetValue(slot, value);
    if (ok) note_thread_text(value);
    return ok;
}

// Windows drops a datagram that does not fit and fails the receive.
int recvfrom_inner(SOCKET s, char* b, int n, int f, sockaddr* from, int* length) {
    const int r = g_real.recvfrom(s, b, n, f, from, length);
    if (scripted() != Answer::datagram_too_long) return r;
    return fail_with(WSAEMSGSIZE);
}

// A refused connect as Windows reports a non-blocking attempt: under way at
// first, then the socket shows in select's exception set only, never as
// writable, and SO_ERROR says why.
int connect_inner(SOCKET s, const sockaddr* a, int n) {
    if (scripted() != Answer::connect_refused) return g_real.connect(s, a, n);
    return fail_with(WSAEWOULDBLOCK);
}

int select_inner(int ignored, fd_set* reads, fd_set* writes, fd_set* errors, timeval* limit) {
    if (scripted() != Answer::connect_refused || !errors) return g_real.select(ignored, reads, writes, errors, limit);
    if (reads) reads->fd_count = 0;
    if (writes) writes->fd_count = 0;
    return static_cast<int>(errors->fd_count);
}

// The send-buffer size read back as 0, as after a host's SO_SNDBUF of 0,
// or the read failing.
int getsockopt_inner(SOCKET s, int level, int name, char* value, int* length) {
    const Answer answer = scripted();
    if (level == SOL_SOCKET && name == SO_SNDBUF && answer == Answer::send_buffer_fails) return fail_with(WSAENETDOWN);
    if (level == SOL_SOCKET && name == SO_SNDBUF && answer == Answer::send_buffer_zero) {
        const int zero = 0;
        std::memcpy(value, &zero, sizeof zero);
        *length = sizeof zero;
        return 0;
    }
    if (answer != Answer::connect_refused || level != SOL_SOCKET || name != SO_ERROR)
        return g_real.getsockopt(s, level, name, value, length);
    const int refused = WSAECONNREFUSED;
    std::memcpy(value, &refused, sizeof refused);
    *length = sizeof refused;
    return 0;
}

// A look at the pages of a buffer a transfer hands to the system
// (guard_page.h) is recorded, without a socket.
SIZE_T VirtualQuery_inner(const void* at, MEMORY_BASIC_INFORMATION* info, SIZE_T size) {
    note("VirtualQuery", orbnet::platform::kNoSocket, 0);
    return g_real.VirtualQuery(at, info, size);
}

// A failed read of the send-buffer size is answered by design: a
// whole-buffer send chunks by the tuned size, a single send is refused
// (its failure result). Other reads (SO_ERROR after a connect) fail their
// export.
decltype(SystemCalls::getsockopt) g_hooked_getsockopt = nullptr;
int getsockopt_outer(SOCKET s, int level, int name, char* value, int* length) {
    ignorable_call(level == SOL_SOCKET && name == SO_SNDBUF);
    const int r = g_hooked_getsockopt(s, level, name, value, length);
    ignorable_call(false);
    return r;
}

}  // namespace

void install_system_calls() {
    g_real = sys;
    TransferLayer<g_real, SD_BOTH>::install(sys);
    sys.closesocket = closesocket_inner;
    sys.socket = socket_inner;
    sys.WSASocketW = WSASocketW_inner;
    sys.accept = accept_inner;
    sys.TlsSetValue = TlsSetValue_inner;
    sys.recvfrom = recvfrom_inner;
    sys.connect = connect_inner;
    sys.select = select_inner;
    sys.getsockopt = getsockopt_inner;
    sys.VirtualQuery = VirtualQuery_inner;
    constexpr bool interruptible = true;
    constexpr bool ignored = true;  // a failure the library may ignore by design
    constexpr long long kError = SOCKET_ERROR;  // also INVALID_SOCKET, INVALID_HANDLE_VALUE and the DWORD all-ones
    constexpr long long kFalse = FALSE;         // also the null pointer and the 0 of a count
    TableFaults faults("sys",
                       {
                           {"WSAStartup", WSASYSNOTREADY},
                           {"WSACleanup", kError},
                           {"socket", kError},
                           // A refused creation with the no-inherit flag is tried again
                           // without it: the socket() after it may still succeed.
                           {"WSASocketW", kError, false, ignored},
                           // A failed shutdown before a close leaves nothing to do otherwise.
                           {"shutdown", kError, false, ignored},
                           {"ioctlsocket", kError},
                           {"bind", kError},
                           {"listen", kError},
                           {"accept", kError, interruptible},
                           {"connect", kError, interruptible},
                           {"getsockopt", kError},
                           {"setsockopt", kError, false, ignored},
                           {"getsockname", kError},
                           {"select", kError, interruptible},
                           {"recv", kError, interruptible},
                           {"send", kError, interruptible},
                           {"recvfrom", kError, interruptible},
                           {"sendto", kError, interruptible},
                           {"SetHandleInformation", kFalse, false, ignored},
                           {"gethostbyname", kFalse},
                           {"gethostbyaddr", kFalse},
                           // A guard page a fault touched is left unguarded, the result stays the
                           // failure; a transfer's buffer goes to the system unlooked at.
                           {"VirtualQuery", 0, false, ignored},
                           {"VirtualProtect", kFalse, false, ignored},
                           // Without its per-thread text a name call has no text to hand out
                           // (OrbNetIP2Name null, OrbNetGetConnectedHostName 0); a datagram's
                           // sender report is written into the caller's record and needs none.
                           {"TlsAlloc", kError /* TLS_OUT_OF_INDEXES */, false, ignored},
                           {"TlsSetValue", kFalse, false, ignored},
                       },
                       {
                           {"closesocket", "a handle a close failed to release is not the library's to release otherwise"},
                           {"WSAGetLastError", "reads the error of the call before: nothing to fail"},
                           {"TlsFree", "cannot fail for a slot the library allocated"},
                           {"TlsGetValue", "cannot fail for a slot the library allocated"},
                       });
#define ORBTEST_HOOK(entry, real) faults.hook<&SystemCalls::entry>(sys, #entry);
    ORBNET_WIN_CALLS(ORBTEST_HOOK)
#undef ORBTEST_HOOK
#define ORBTEST_COUNTED(entry, real) \
    check_handle_counted<decltype(SystemCalls::entry)>("sys", #entry, {"socket", "WSASocketW", "accept"}, {"TlsGetValue", "VirtualQuery"});
    ORBNET_WIN_CALLS(ORBTEST_COUNTED)
#undef ORBTEST_COUNTED
    faults.check_all_used();
    g_hooked_getsockopt = sys.getsockopt;
    sys.getsockopt = getsockopt_outer;
}

}  // namespace orbtest::seam
