// orbnet.dll loads on 32-bit Windows from Windows XP SP3 on: every function
// it imports exists there, and its header says so. A function missing from
// the system makes the loader refuse the whole DLL ("procedure entry point
// not found"), which wine, providing newer functions too, would never show.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "dll_path.h"
#include "pe_file.h"

namespace {

// The allowed imports, each with the oldest Windows that has it and where
// that is documented. A new import is added here only with its source; one
// from a later Windows (GetTickCount64: Vista) must not be.
//
//   k2000, kXP: Microsoft's page of the function (learn.microsoft.com,
//       "Windows API" reference, header given), requirements table,
//       "Minimum supported client": Windows 2000 Professional or Windows XP,
//       the oldest systems those tables name.
//   kWinsock11: a Windows Sockets 1.1 function, in ws2_32.dll since Windows
//       2000 (and Windows 95/NT 4.0 with Windows Sockets 2); Microsoft's
//       Windows Sockets reference (winsock.h pages) describes it as such.
//   kWinsock2: a Windows Sockets 2 function (winsock2.h), in ws2_32.dll
//       from its first release (Windows 2000; Windows 95/NT 4.0 with the
//       Windows Sockets 2 update); Microsoft's pages of these functions
//       name only the oldest systems their tables still list (Vista).
//   kCrt: the C runtime of Visual C++ 6.0, which msvcrt.dll of Windows 2000
//       and XP is; the Visual C++ run-time library reference documents the
//       function (it names no Windows version: the DLL is the system's).
enum Source { k2000, kXP, kWinsock11, kWinsock2, kCrt };

struct Allowed {
    const char* dll;
    const char* name;
    Source source;
    const char* page;  // the header of Microsoft's page, for the API sources
};

constexpr const char* kK32 = "kernel32.dll";
constexpr const char* kWs2 = "ws2_32.dll";
constexpr const char* kCrtDll = "msvcrt.dll";
constexpr const char* kAdvapi = "advapi32.dll";

const Allowed kAllowed[] = {
    // The platform layer's own calls.
    {kK32, "CloseHandle", k2000, "handleapi.h"},
    {kK32, "CreateFileA", kXP, "fileapi.h"},
    {kK32, "DeleteFileA", kXP, "fileapi.h"},
    {kK32, "FlushFileBuffers", kXP, "fileapi.h"},
    {kK32, "GetFileSize", kXP, "fileapi.h"},
    {kK32, "ReadFile", kXP, "fileapi.h"},
    {kK32, "WriteFile", kXP, "fileapi.h"},
    {kK32, "MoveFileExA", kXP, "winbase.h"},
    {kK32, "GetFileAttributesA", kXP, "fileapi.h"},
    {kK32, "SetFileAttributesA", kXP, "fileapi.h"},
    {kK32, "GetFileType", kXP, "fileapi.h"},
    {kK32, "GetTempFileNameA", kXP, "fileapi.h"},
    {kK32, "SleepEx", kXP, "synchapi.h"},
    {kAdvapi, "GetFileSecurityA", kXP, "winbase.h"},
    {kAdvapi, "SetFileSecurityA", kXP, "winbase.h"},
    {kK32, "GetLastError", kXP, "errhandlingapi.h"},
    {kK32, "SetLastError", kXP, "errhandlingapi.h"},
    {kK32, "SetHandleInformation", k2000, "handleapi.h"},
    {kK32, "GetCurrentProcessId", kXP, "processthreadsapi.h"},
    {kK32, "GetTickCount", k2000, "sysinfoapi.h"},
    {kK32, "QueryPerformanceCounter", k2000, "profileapi.h"},
    {kK32, "QueryPerformanceFrequency", k2000, "profileapi.h"},
    {kK32, "RtlUnwind", kXP, "winnt.h"},
    // Per-thread storage (the library's and the runtime's).
    {kK32, "TlsAlloc", kXP, "processthreadsapi.h"},
    {kK32, "TlsFree", kXP, "processthreadsapi.h"},
    {kK32, "TlsGetValue", kXP, "processthreadsapi.h"},
    {kK32, "TlsSetValue", kXP, "processthreadsapi.h"},
    {kK32, "GetCurrentThreadId", kXP, "processthreadsapi.h"},
    // The compiler's runtime: start-up, relocation, exceptions' locks.
    {kK32, "InitializeCriticalSection", kXP, "synchapi.h"},
    {kK32, "DeleteCriticalSection", kXP, "synchapi.h"},
    {kK32, "EnterCriticalSection", kXP, "synchapi.h"},
    {kK32, "LeaveCriticalSection", kXP, "synchapi.h"},
    {kK32, "CreateSemaphoreW", kXP, "winbase.h"},
    {kK32, "ReleaseSemaphore", kXP, "synchapi.h"},
    {kK32, "WaitForSingleObject", kXP, "synchapi.h"},
    {kK32, "Sleep", kXP, "synchapi.h"},
    // (msvcrt.dll's locale accessors, looked up on first use; nothing
    // loads or frees a library: test_win_dll_startup)
    {kK32, "GetModuleHandleW", kXP, "libloaderapi.h"},
    {kK32, "GetProcAddress", kXP, "libloaderapi.h"},
    {kK32, "VirtualProtect", kXP, "memoryapi.h"},
    {kK32, "VirtualQuery", kXP, "memoryapi.h"},
    {kK32, "IsDBCSLeadByteEx", k2000, "winnls.h"},
    {kK32, "MultiByteToWideChar", k2000, "stringapiset.h"},
    {kK32, "WideCharToMultiByte", k2000, "stringapiset.h"},
    // Windows Sockets 1.1.
    {kWs2, "WSAStartup", kWinsock11, "winsock.h"},
    {kWs2, "WSASocketW", kWinsock2, "winsock2.h"},
    {kWs2, "WSACleanup", kWinsock11, "winsock.h"},
    {kWs2, "WSAGetLastError", kWinsock11, "winsock.h"},
    {kWs2, "socket", kWinsock11, "winsock.h"},
    {kWs2, "closesocket", kWinsock11, "winsock.h"},
    {kWs2, "shutdown", kWinsock11, "winsock.h"},
    {kWs2, "ioctlsocket", kWinsock11, "winsock.h"},
    {kWs2, "bind", kWinsock11, "winsock.h"},
    {kWs2, "listen", kWinsock11, "winsock.h"},
    {kWs2, "accept", kWinsock11, "winsock.h"},
    {kWs2, "connect", kWinsock11, "winsock.h"},
    {kWs2, "getsockopt", kWinsock11, "winsock.h"},
    {kWs2, "setsockopt", kWinsock11, "winsock.h"},
    {kWs2, "getsockname", kWinsock11, "winsock.h"},
    {kWs2, "select", kWinsock11, "winsock.h"},
    {kWs2, "recv", kWinsock11, "winsock.h"},
    {kWs2, "send", kWinsock11, "winsock.h"},
    {kWs2, "recvfrom", kWinsock11, "winsock.h"},
    {kWs2, "sendto", kWinsock11, "winsock.h"},
    {kWs2, "gethostbyname", kWinsock11, "winsock.h"},
    {kWs2, "gethostbyaddr", kWinsock11, "winsock.h"},
    {kWs2, "inet_addr", kWinsock11, "winsock.h"},
    {kWs2, "inet_ntoa", kWinsock11, "winsock.h"},
    // The C runtime.
    {kCrtDll, "malloc", kCrt, ""},
    {kCrtDll, "calloc", kCrt, ""},
    {kCrtDll, "realloc", kCrt, ""},
    {kCrtDll, "free", kCrt, ""},
    {kCrtDll, "memchr", kCrt, ""},
    {kCrtDll, "memcpy", kCrt, ""},
    {kCrtDll, "memmove", kCrt, ""},
    {kCrtDll, "memset", kCrt, ""},
    {kCrtDll, "strchr", kCrt, ""},
    {kCrtDll, "strncpy", kCrt, ""},
    {kCrtDll, "strcmp", kCrt, ""},
    {kCrtDll, "strcpy", kCrt, ""},
    {kCrtDll, "strlen", kCrt, ""},
    {kCrtDll, "strncmp", kCrt, ""},
    {kCrtDll, "strerror", kCrt, ""},
    {kCrtDll, "wcslen", kCrt, ""},
    {kCrtDll, "atoi", kCrt, ""},
    {kCrtDll, "abort", kCrt, ""},
    {kCrtDll, "setlocale", kCrt, ""},
    {kCrtDll, "localeconv", kCrt, ""},
    {kCrtDll, "fputc", kCrt, ""},
    {kCrtDll, "fputs", kCrt, ""},
    {kCrtDll, "fwrite", kCrt, ""},
    {kCrtDll, "vfprintf", kCrt, ""},
    {kCrtDll, "__mb_cur_max", kCrt, ""},
    {kCrtDll, "_errno", kCrt, ""},
    {kCrtDll, "_iob", kCrt, ""},
    {kCrtDll, "_initterm", kCrt, ""},
    {kCrtDll, "_amsg_exit", kCrt, ""},
    {kCrtDll, "_lock", kCrt, ""},
    {kCrtDll, "_unlock", kCrt, ""},
#if defined(__x86_64__)
    // 64-bit Windows only: the table-based exception dispatch the x64 guard
    // and the C++ runtime unwind with (winnt.h pages, "Minimum supported
    // client: Windows XP"; on x64 they came with XP x64 / Server 2003), and
    // the C runtime's accessors that msvcrt.dll of those systems exports.
    {kK32, "RaiseException", kXP, "errhandlingapi.h"},
    {kK32, "RtlCaptureContext", kXP, "winnt.h"},
    {kK32, "RtlLookupFunctionEntry", kXP, "winnt.h"},
    {kK32, "RtlUnwindEx", kXP, "winnt.h"},
    {kK32, "RtlVirtualUnwind", kXP, "winnt.h"},
    {kCrtDll, "___lc_codepage_func", kCrt, ""},
    {kCrtDll, "___mb_cur_max_func", kCrt, ""},
    {kCrtDll, "__iob_func", kCrt, ""},
#endif
};

TEST(DllImports, OnlyFunctionsThatWindowsXpHas) {
    PeFile dll(dll_beside_program());
    ASSERT_TRUE(dll.valid()) << dll_beside_program();
    std::set<std::pair<std::string, std::string>> allowed;
    for (const Allowed& a : kAllowed) allowed.insert({a.dll, a.name});

    const std::vector<Import> imports = imports_of(dll);
    ASSERT_TRUE(dll.intact()) << "the import table runs past the file";
    EXPECT_GT(imports.size(), 20u) << "the socket layer alone needs more";
    for (const Import& import : imports) {
        EXPECT_FALSE(import.by_ordinal) << import.dll << " " << import.name << ": by ordinal, not checkable by name";
        EXPECT_TRUE(allowed.count({import.dll, import.name}))
            << import.dll << "!" << import.name << " is not on the list of functions known to exist on Windows XP SP3 (XP x64 for a 64-bit DLL)";
    }
}

// The loader of a Windows older than the header says refuses the image; a
// header saying less than the truth lets an older one try and fail later.
TEST(DllImports, HeaderNamesWindowsXp) {
    PeFile dll(dll_beside_program());
    ASSERT_TRUE(dll.valid()) << dll_beside_program();
    // 5.1 is 32-bit Windows XP; the 64-bit edition of XP is 5.2.
    const int minor = dll.machine() == 0x8664 ? 2 : 1;
    EXPECT_EQ(dll.os_version_major(), 5);
    EXPECT_EQ(dll.os_version_minor(), minor);
    EXPECT_EQ(dll.subsystem_version_major(), 5);
    EXPECT_EQ(dll.subsystem_version_minor(), minor);
}

}  // namespace
