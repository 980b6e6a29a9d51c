// The seam over the Windows table of calls.
#include <cstring>

#include "platform/win/calls.h"
#include "support/seam_hook.h"

namespace orbtest::seam {

using orbnet::platform::SystemCalls;
using orbnet::platform::sys;

// One code for socket and file calls alike: WSAGetLastError and
// GetLastError read the same per-thread value.
void set_error(Act act) { ::WSASetLastError(act == Act::interrupt ? WSAEINTR : WSAENETDOWN); }
void set_error_code(int code) { ::WSASetLastError(code); }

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

namespace {

int fail_with(int code) {
    ::WSASetLastError(code);
    return SOCKET_ERROR;
}

// The layer under the fault hooks (seam_hook.h).
SystemCalls g_real;

int recv_inner(SOCKET s, char* b, int n, int f) { return layered_recv(g_real.recv, s, b, n, f); }
int send_inner(SOCKET s, const char* d, int n, int f) { return layered_send(g_real.send, s, d, n, f); }
int shutdown_inner(SOCKET s, int how) { return layered_shutdown(g_real.shutdown, s, how, int{SD_BOTH}); }
int closesocket_inner(SOCKET s) { return layered_close(g_real.closesocket, s); }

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

int getsockopt_inner(SOCKET s, int level, int name, char* value, int* length) {
    if (scripted() != Answer::connect_refused || level != SOL_SOCKET || name != SO_ERROR)
        return g_real.getsockopt(s, level, name, value, length);
    const int refused = WSAECONNREFUSED;
    std::memcpy(value, &refused, sizeof refused);
    *length = sizeof refused;
    return 0;
}

}  // namespace

void install() {
    static const bool done = [] {
        g_real = sys;
        sys.recv = recv_inner;
        sys.send = send_inner;
        sys.shutdown = shutdown_inner;
        sys.closesocket = closesocket_inner;
        sys.recvfrom = recvfrom_inner;
        sys.connect = connect_inner;
        sys.select = select_inner;
        sys.getsockopt = getsockopt_inner;
        // closesocket and CloseHandle are not faulted: a handle that a close
        // failed to release is not the library's to release otherwise.
        hook<&SystemCalls::WSAStartup>(sys, "WSAStartup", int{WSASYSNOTREADY}, false);
        hook<&SystemCalls::WSACleanup>(sys, "WSACleanup", int{SOCKET_ERROR}, false);
        hook<&SystemCalls::socket>(sys, "socket", INVALID_SOCKET, false);
        hook<&SystemCalls::shutdown>(sys, "shutdown", int{SOCKET_ERROR}, false, true);
        hook<&SystemCalls::ioctlsocket>(sys, "ioctlsocket", int{SOCKET_ERROR}, false);
        hook<&SystemCalls::bind>(sys, "bind", int{SOCKET_ERROR}, false);
        hook<&SystemCalls::listen>(sys, "listen", int{SOCKET_ERROR}, false);
        hook<&SystemCalls::accept>(sys, "accept", INVALID_SOCKET, true);
        hook<&SystemCalls::connect>(sys, "connect", int{SOCKET_ERROR}, true);
        hook<&SystemCalls::getsockopt>(sys, "getsockopt", int{SOCKET_ERROR}, false);
        hook<&SystemCalls::setsockopt>(sys, "setsockopt", int{SOCKET_ERROR}, false, true);
        hook<&SystemCalls::getsockname>(sys, "getsockname", int{SOCKET_ERROR}, false);
        hook<&SystemCalls::select>(sys, "select", int{SOCKET_ERROR}, true);
        hook<&SystemCalls::recv>(sys, "recv", int{SOCKET_ERROR}, true);
        hook<&SystemCalls::send>(sys, "send", int{SOCKET_ERROR}, true);
        hook<&SystemCalls::recvfrom>(sys, "recvfrom", int{SOCKET_ERROR}, true);
        hook<&SystemCalls::sendto>(sys, "sendto", int{SOCKET_ERROR}, true);
        hook<&SystemCalls::SetHandleInformation>(sys, "SetHandleInformation", BOOL{FALSE}, false, true);
        hook<&SystemCalls::gethostbyname>(sys, "gethostbyname", static_cast<hostent*>(nullptr), false);
        hook<&SystemCalls::gethostbyaddr>(sys, "gethostbyaddr", static_cast<hostent*>(nullptr), false);
        hook<&SystemCalls::CreateFileA>(sys, "CreateFileA", INVALID_HANDLE_VALUE, false);
        hook<&SystemCalls::ReadFile>(sys, "ReadFile", BOOL{FALSE}, false);
        hook<&SystemCalls::WriteFile>(sys, "WriteFile", BOOL{FALSE}, false);
        hook<&SystemCalls::FlushFileBuffers>(sys, "FlushFileBuffers", BOOL{FALSE}, false);
        hook<&SystemCalls::GetFileSize>(sys, "GetFileSize", DWORD{INVALID_FILE_SIZE}, false);
        hook<&SystemCalls::MoveFileExA>(sys, "MoveFileExA", BOOL{FALSE}, false);
        hook<&SystemCalls::DeleteFileA>(sys, "DeleteFileA", BOOL{FALSE}, false, true);
        hook<&SystemCalls::GetFileType>(sys, "GetFileType", DWORD{FILE_TYPE_UNKNOWN}, false);
        hook<&SystemCalls::GetFileAttributesA>(sys, "GetFileAttributesA", DWORD{INVALID_FILE_ATTRIBUTES}, false);
        hook<&SystemCalls::SetFileAttributesA>(sys, "SetFileAttributesA", BOOL{FALSE}, false);
        hook<&SystemCalls::GetFileSecurityA>(sys, "GetFileSecurityA", BOOL{FALSE}, false);
        hook<&SystemCalls::SetFileSecurityA>(sys, "SetFileSecurityA", BOOL{FALSE}, false);
        hook<&SystemCalls::GetTempFileNameA>(sys, "GetTempFileNameA", UINT{0}, false);
        // A wait between two tries of a move; nothing to fail.
        hook<&SystemCalls::SleepEx>(sys, "SleepEx", DWORD{0}, false, true);
        // A refused creation with the no-inherit flag is tried again
        // without it: the socket() after it may still succeed.
        hook<&SystemCalls::WSASocketW>(sys, "WSASocketW", INVALID_SOCKET, false, true);
        // Freeing and reading a slot cannot fail. Without its per-thread
        // text a datagram's sender report has an empty host.
        hook<&SystemCalls::TlsAlloc>(sys, "TlsAlloc", DWORD{TLS_OUT_OF_INDEXES}, false, true);
        hook<&SystemCalls::TlsSetValue>(sys, "TlsSetValue", BOOL{FALSE}, false, true);
        hook<&SystemCalls::LocalAlloc>(sys, "LocalAlloc", static_cast<HLOCAL>(nullptr), false, true);
        return true;
    }();
    (void)done;
}

}  // namespace orbtest::seam
