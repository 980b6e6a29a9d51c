// The seam over the Windows table of calls.
#include "platform/win/calls.h"
#include "support/seam_hook.h"

namespace orbtest::seam {

using orbnet::platform::SystemCalls;
using orbnet::platform::sys;

bool trickling();

// One code for socket and file calls alike: WSAGetLastError and
// GetLastError read the same per-thread value.
void set_error(Act act) { ::WSASetLastError(act == Act::interrupt ? WSAEINTR : WSAENETDOWN); }

namespace {

template <auto Member, class R>
void hook(const char* name, R failure, bool interruptible, bool ignored = false) {
    Hook<Member, SystemCalls>::install(sys, name, failure, interruptible, ignored);
}

int (*g_recv)(SOCKET, char*, int, int);
int (*g_send)(SOCKET, const char*, int, int);
int recv_trickle(SOCKET s, char* b, int n, int f) { return g_recv(s, b, trickling() && n > 1 ? 1 : n, f); }
int send_trickle(SOCKET s, const char* d, int n, int f) { return g_send(s, d, trickling() && n > 1 ? 1 : n, f); }

}  // namespace

void install() {
    static const bool done = [] {
        g_recv = sys.recv;
        g_send = sys.send;
        sys.recv = recv_trickle;
        sys.send = send_trickle;
        // closesocket and CloseHandle are not faulted: a handle that a close
        // failed to release is not the library's to release otherwise.
        hook<&SystemCalls::WSAStartup>("WSAStartup", int{WSASYSNOTREADY}, false);
        hook<&SystemCalls::WSACleanup>("WSACleanup", int{SOCKET_ERROR}, false);
        hook<&SystemCalls::socket>("socket", INVALID_SOCKET, false);
        hook<&SystemCalls::WSASocketW>("WSASocketW", INVALID_SOCKET, false);
        hook<&SystemCalls::shutdown>("shutdown", int{SOCKET_ERROR}, false, true);
        hook<&SystemCalls::ioctlsocket>("ioctlsocket", int{SOCKET_ERROR}, false);
        hook<&SystemCalls::bind>("bind", int{SOCKET_ERROR}, false);
        hook<&SystemCalls::listen>("listen", int{SOCKET_ERROR}, false);
        hook<&SystemCalls::accept>("accept", INVALID_SOCKET, true);
        hook<&SystemCalls::connect>("connect", int{SOCKET_ERROR}, true);
        hook<&SystemCalls::getsockopt>("getsockopt", int{SOCKET_ERROR}, false);
        hook<&SystemCalls::setsockopt>("setsockopt", int{SOCKET_ERROR}, false, true);
        hook<&SystemCalls::getsockname>("getsockname", int{SOCKET_ERROR}, false);
        hook<&SystemCalls::select>("select", int{SOCKET_ERROR}, true);
        hook<&SystemCalls::recv>("recv", int{SOCKET_ERROR}, true);
        hook<&SystemCalls::send>("send", int{SOCKET_ERROR}, true);
        hook<&SystemCalls::recvfrom>("recvfrom", int{SOCKET_ERROR}, true);
        hook<&SystemCalls::sendto>("sendto", int{SOCKET_ERROR}, true);
        hook<&SystemCalls::SetHandleInformation>("SetHandleInformation", BOOL{FALSE}, false, true);
        hook<&SystemCalls::gethostbyname>("gethostbyname", static_cast<hostent*>(nullptr), false);
        hook<&SystemCalls::gethostbyaddr>("gethostbyaddr", static_cast<hostent*>(nullptr), false);
        // Freeing and reading a slot cannot fail. Without its per-thread
        // text a datagram's sender report has an empty host.
        hook<&SystemCalls::TlsAlloc>("TlsAlloc", DWORD{TLS_OUT_OF_INDEXES}, false, true);
        hook<&SystemCalls::TlsSetValue>("TlsSetValue", BOOL{FALSE}, false, true);
        hook<&SystemCalls::LocalAlloc>("LocalAlloc", static_cast<HLOCAL>(nullptr), false, true);
        hook<&SystemCalls::CreateFileA>("CreateFileA", INVALID_HANDLE_VALUE, false);
        hook<&SystemCalls::ReadFile>("ReadFile", BOOL{FALSE}, false);
        hook<&SystemCalls::WriteFile>("WriteFile", BOOL{FALSE}, false);
        hook<&SystemCalls::FlushFileBuffers>("FlushFileBuffers", BOOL{FALSE}, false);
        hook<&SystemCalls::GetFileSize>("GetFileSize", DWORD{INVALID_FILE_SIZE}, false);
        hook<&SystemCalls::MoveFileExA>("MoveFileExA", BOOL{FALSE}, false);
        hook<&SystemCalls::DeleteFileA>("DeleteFileA", BOOL{FALSE}, false, true);
        return true;
    }();
    (void)done;
}

}  // namespace orbtest::seam
