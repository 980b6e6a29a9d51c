// The seam over the Windows table of calls.
#include "platform/win/calls.h"
#include "support/seam_hook.h"

namespace orbtest::seam {

using orbnet::platform::SystemCalls;
using orbnet::platform::sys;

// One code for socket and file calls alike: WSAGetLastError and
// GetLastError read the same per-thread value.
void set_error(Act act) { ::WSASetLastError(act == Act::interrupt ? WSAEINTR : WSAENETDOWN); }

void install() {
    static const bool done = [] {
        Trickle<&SystemCalls::recv, SystemCalls>::install(sys);
        Trickle<&SystemCalls::send, SystemCalls>::install(sys);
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
        hook<&SystemCalls::WSASocketW>(sys, "WSASocketW", INVALID_SOCKET, false);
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
