// Every Windows call of the Windows platform layer goes through this one
// table. It holds the real calls; tests put their own in place to make any
// call fail, be interrupted or move fewer bytes, so the layer's handling of
// every answer the system may give can be seen. The library never changes it.
//
// The entries have the default calling convention of the compiler, so that
// a test's replacement is a plain function; the real calls, declared
// WINAPI, are reached through small adapters.
#pragma once

#include "platform/win/win.h"

namespace orbnet::platform {

struct SystemCalls {
    // The socket layer
    int (*WSAStartup)(WORD version, WSADATA* data);
    int (*WSACleanup)();
    int (*WSAGetLastError)();
    // Sockets
    SOCKET (*socket)(int family, int type, int protocol);
    SOCKET (*WSASocketW)(int family, int type, int protocol, WSAPROTOCOL_INFOW* info, GROUP group, DWORD flags);
    int (*closesocket)(SOCKET s);
    int (*shutdown)(SOCKET s, int how);
    int (*ioctlsocket)(SOCKET s, long command, u_long* argument);
    int (*bind)(SOCKET s, const sockaddr* address, int length);
    int (*listen)(SOCKET s, int backlog);
    SOCKET (*accept)(SOCKET s, sockaddr* address, int* length);
    int (*connect)(SOCKET s, const sockaddr* address, int length);
    int (*getsockopt)(SOCKET s, int level, int name, char* value, int* length);
    int (*setsockopt)(SOCKET s, int level, int name, const char* value, int length);
    int (*getsockname)(SOCKET s, sockaddr* address, int* length);
    int (*select)(int ignored, fd_set* reads, fd_set* writes, fd_set* errors, timeval* limit);
    int (*recv)(SOCKET s, char* buffer, int size, int flags);
    int (*send)(SOCKET s, const char* data, int size, int flags);
    int (*recvfrom)(SOCKET s, char* buffer, int size, int flags, sockaddr* from, int* length);
    int (*sendto)(SOCKET s, const char* data, int size, int flags, const sockaddr* to, int length);
    BOOL (*SetHandleInformation)(HANDLE object, DWORD mask, DWORD flags);
    // Names
    hostent* (*gethostbyname)(const char* name);
    hostent* (*gethostbyaddr)(const char* address, int length, int type);
    // The per-thread text of the name calls
    DWORD (*TlsAlloc)();
    BOOL (*TlsFree)(DWORD slot);
    void* (*TlsGetValue)(DWORD slot);
    BOOL (*TlsSetValue)(DWORD slot, void* value);
    HLOCAL (*LocalAlloc)(UINT flags, SIZE_T size);
    HLOCAL (*LocalFree)(HLOCAL memory);
    // Files
    HANDLE (*CreateFileA)(const char* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
                          DWORD disposition, DWORD flags, HANDLE templ);
    BOOL (*ReadFile)(HANDLE file, void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped);
    BOOL (*WriteFile)(HANDLE file, const void* data, DWORD size, DWORD* done, OVERLAPPED* overlapped);
    BOOL (*FlushFileBuffers)(HANDLE file);
    BOOL (*CloseHandle)(HANDLE object);
    DWORD (*GetFileSize)(HANDLE file, DWORD* high);
    BOOL (*MoveFileExA)(const char* from, const char* to, DWORD flags);
    BOOL (*DeleteFileA)(const char* path);
    DWORD (*GetLastError)();
    DWORD (*GetFileType)(HANDLE file);
    DWORD (*GetFileAttributesA)(const char* path);
    BOOL (*SetFileAttributesA)(const char* path, DWORD attributes);
    BOOL (*GetFileSecurityA)(const char* path, SECURITY_INFORMATION what, void* descriptor, DWORD size,
                             DWORD* needed);
    BOOL (*SetFileSecurityA)(const char* path, SECURITY_INFORMATION what, void* descriptor);
    UINT (*GetTempFileNameA)(const char* dir, const char* prefix, UINT unique, char* name);
    DWORD (*SleepEx)(DWORD ms, BOOL alertable);
};

extern SystemCalls sys;

}  // namespace orbnet::platform
