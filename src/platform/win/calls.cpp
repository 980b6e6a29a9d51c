// The table of real Windows calls, each behind an adapter of the table's
// calling convention.
#include "platform/win/calls.h"

namespace orbnet::platform {

SystemCalls sys = {
    [](WORD v, WSADATA* d) { return ::WSAStartup(v, d); },
    [] { return ::WSACleanup(); },
    [] { return ::WSAGetLastError(); },
    [](int f, int t, int p) { return ::socket(f, t, p); },
    [](int f, int t, int p, WSAPROTOCOL_INFOW* i, GROUP g, DWORD flags) { return ::WSASocketW(f, t, p, i, g, flags); },
    [](SOCKET s) { return ::closesocket(s); },
    [](SOCKET s, int how) { return ::shutdown(s, how); },
    [](SOCKET s, long c, u_long* a) { return ::ioctlsocket(s, c, a); },
    [](SOCKET s, const sockaddr* a, int n) { return ::bind(s, a, n); },
    [](SOCKET s, int b) { return ::listen(s, b); },
    [](SOCKET s, sockaddr* a, int* n) { return ::accept(s, a, n); },
    [](SOCKET s, const sockaddr* a, int n) { return ::connect(s, a, n); },
    [](SOCKET s, int l, int n, char* v, int* len) { return ::getsockopt(s, l, n, v, len); },
    [](SOCKET s, int l, int n, const char* v, int len) { return ::setsockopt(s, l, n, v, len); },
    [](SOCKET s, sockaddr* a, int* n) { return ::getsockname(s, a, n); },
    [](int i, fd_set* r, fd_set* w, fd_set* e, timeval* t) { return ::select(i, r, w, e, t); },
    [](SOCKET s, char* b, int n, int f) { return ::recv(s, b, n, f); },
    [](SOCKET s, const char* d, int n, int f) { return ::send(s, d, n, f); },
    [](SOCKET s, char* b, int n, int f, sockaddr* a, int* len) { return ::recvfrom(s, b, n, f, a, len); },
    [](SOCKET s, const char* d, int n, int f, const sockaddr* a, int len) { return ::sendto(s, d, n, f, a, len); },
    [](HANDLE h, DWORD m, DWORD f) { return ::SetHandleInformation(h, m, f); },
    [](const char* n) { return ::gethostbyname(n); },
    [](const char* a, int n, int t) { return ::gethostbyaddr(a, n, t); },
    [] { return ::TlsAlloc(); },
    [](DWORD slot) { return ::TlsFree(slot); },
    [](DWORD slot) { return ::TlsGetValue(slot); },
    [](DWORD slot, void* v) { return ::TlsSetValue(slot, v); },
    [](UINT flags, SIZE_T size) { return ::LocalAlloc(flags, size); },
    [](HLOCAL m) { return ::LocalFree(m); },
    [](const char* p, DWORD a, DWORD s, SECURITY_ATTRIBUTES* sa, DWORD d, DWORD f, HANDLE t) {
        return ::CreateFileA(p, a, s, sa, d, f, t);
    },
    [](HANDLE h, void* b, DWORD n, DWORD* done, OVERLAPPED* o) { return ::ReadFile(h, b, n, done, o); },
    [](HANDLE h, const void* d, DWORD n, DWORD* done, OVERLAPPED* o) { return ::WriteFile(h, d, n, done, o); },
    [](HANDLE h) { return ::FlushFileBuffers(h); },
    [](HANDLE h) { return ::CloseHandle(h); },
    [](HANDLE h, DWORD* high) { return ::GetFileSize(h, high); },
    [](const char* f, const char* t, DWORD flags) { return ::MoveFileExA(f, t, flags); },
    [](const char* p) { return ::DeleteFileA(p); },
    [] { return ::GetLastError(); },
    [](HANDLE h) { return ::GetFileType(h); },
    [](const char* p) { return ::GetFileAttributesA(p); },
    [](const char* p, DWORD a) { return ::SetFileAttributesA(p, a); },
    [](const char* p, SECURITY_INFORMATION w, void* d, DWORD n, DWORD* need) {
        return ::GetFileSecurityA(p, w, d, n, need);
    },
    [](const char* p, SECURITY_INFORMATION w, void* d) { return ::SetFileSecurityA(p, w, d); },
    [](const char* d, const char* p, UINT u, char* n) { return ::GetTempFileNameA(d, p, u, n); },
    [](DWORD ms, BOOL a) { return ::SleepEx(ms, a); },
};

}  // namespace orbnet::platform
