// orbnet.dll as shipped (installed, stripped) imports only what its code
// reaches, and loads on 32-bit Windows from Windows XP SP3 on: every
// function it imports exists there, and its header says so. A function missing from
// the system makes the loader refuse the whole DLL ("procedure entry point
// not found"), which wine, providing newer functions too, would never show.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "dll_path.h"
#include "pe_file.h"

namespace {

// The whole import list of each DLL, each function with who reaches it and
// the oldest Windows that has it, and where that is documented. The DLL
// imports exactly these: a new import fails the test until it is added
// here with its reason and source (one from a later Windows, such as
// GetTickCount64 of Vista, must not be), and one no longer imported fails
// it until it is taken off, so the list stays the DLL's.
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

// Who reaches the import: the exports (through the platform layer), the
// DLL's own entry (DllMain), or the C runtime's DLL entry and its TLS
// callbacks (start-up, exit list, its per-thread destructors).
enum Reach { kExports, kDllMain, kRuntimeEntry };

struct Expected {
    const char* dll;
    const char* name;
    Reach reach;
    Source source;
    const char* page;  // the header of Microsoft's page, for the API sources
};

constexpr const char* kK32 = "kernel32.dll";
constexpr const char* kWs2 = "ws2_32.dll";
constexpr const char* kCrtDll = "msvcrt.dll";

const Expected kImports[] = {
    // The clock of every time limit.
    {kK32, "QueryPerformanceCounter", kExports, k2000, "profileapi.h"},
    {kK32, "QueryPerformanceFrequency", kExports, k2000, "profileapi.h"},
    // The guard's unwinding: the exception chain on 32-bit, the unwind
    // tables on 64-bit.
#if defined(__x86_64__)
    {kK32, "RtlUnwindEx", kExports, kXP, "winnt.h"},
#else
    {kK32, "RtlUnwind", kExports, kXP, "winnt.h"},
#endif
    // Sockets made not inheritable where the creation flag is refused.
    {kK32, "SetHandleInformation", kExports, k2000, "handleapi.h"},
    // The per-thread name texts; DllMain frees a thread's at its end.
    {kK32, "TlsAlloc", kExports, kXP, "processthreadsapi.h"},
    {kK32, "TlsFree", kDllMain, kXP, "processthreadsapi.h"},
    {kK32, "TlsGetValue", kExports, kXP, "processthreadsapi.h"},
    {kK32, "TlsSetValue", kExports, kXP, "processthreadsapi.h"},
    // The guard puts back the guard of a guard page a fault was on; the
    // transfers look for guard pages in a buffer before the call.
    {kK32, "VirtualQuery", kExports, kXP, "memoryapi.h"},
    {kK32, "VirtualProtect", kExports, kXP, "memoryapi.h"},
    // The runtime's DLL entry: its start-up lock, and the per-thread
    // destructor list of its TLS callback.
    {kK32, "Sleep", kRuntimeEntry, kXP, "synchapi.h"},
    {kK32, "InitializeCriticalSection", kRuntimeEntry, kXP, "synchapi.h"},
    {kK32, "DeleteCriticalSection", kRuntimeEntry, kXP, "synchapi.h"},
    {kK32, "EnterCriticalSection", kRuntimeEntry, kXP, "synchapi.h"},
    {kK32, "LeaveCriticalSection", kRuntimeEntry, kXP, "synchapi.h"},
    {kK32, "GetLastError", kRuntimeEntry, kXP, "errhandlingapi.h"},
    // Windows Sockets.
    {kWs2, "WSAStartup", kExports, kWinsock11, "winsock.h"},
    {kWs2, "WSASocketW", kExports, kWinsock2, "winsock2.h"},
    {kWs2, "WSACleanup", kExports, kWinsock11, "winsock.h"},
    {kWs2, "WSAGetLastError", kExports, kWinsock11, "winsock.h"},
    {kWs2, "socket", kExports, kWinsock11, "winsock.h"},
    {kWs2, "closesocket", kExports, kWinsock11, "winsock.h"},
    {kWs2, "shutdown", kExports, kWinsock11, "winsock.h"},
    {kWs2, "ioctlsocket", kExports, kWinsock11, "winsock.h"},
    {kWs2, "bind", kExports, kWinsock11, "winsock.h"},
    {kWs2, "listen", kExports, kWinsock11, "winsock.h"},
    {kWs2, "accept", kExports, kWinsock11, "winsock.h"},
    {kWs2, "connect", kExports, kWinsock11, "winsock.h"},
    {kWs2, "getsockopt", kExports, kWinsock11, "winsock.h"},
    {kWs2, "setsockopt", kExports, kWinsock11, "winsock.h"},
    {kWs2, "getsockname", kExports, kWinsock11, "winsock.h"},
    {kWs2, "select", kExports, kWinsock11, "winsock.h"},
    {kWs2, "recv", kExports, kWinsock11, "winsock.h"},
    {kWs2, "send", kExports, kWinsock11, "winsock.h"},
    {kWs2, "recvfrom", kExports, kWinsock11, "winsock.h"},
    {kWs2, "sendto", kExports, kWinsock11, "winsock.h"},
    {kWs2, "gethostbyname", kExports, kWinsock11, "winsock.h"},
    {kWs2, "gethostbyaddr", kExports, kWinsock11, "winsock.h"},
    {kWs2, "inet_addr", kExports, kWinsock11, "winsock.h"},
    // The C runtime: the library's heap (the table of allocators) and
    // string calls, and its DLL entry's initializer calls, lock and exit
    // list (calloc and realloc also for that list).
    {kCrtDll, "malloc", kExports, kCrt, ""},
    {kCrtDll, "calloc", kExports, kCrt, ""},
    {kCrtDll, "realloc", kExports, kCrt, ""},
    {kCrtDll, "free", kExports, kCrt, ""},
    {kCrtDll, "memchr", kExports, kCrt, ""},
    {kCrtDll, "memcpy", kExports, kCrt, ""},
    {kCrtDll, "strcpy", kExports, kCrt, ""},
    {kCrtDll, "strlen", kExports, kCrt, ""},
    {kCrtDll, "strncpy", kExports, kCrt, ""},
    {kCrtDll, "_initterm", kRuntimeEntry, kCrt, ""},
    {kCrtDll, "_amsg_exit", kRuntimeEntry, kCrt, ""},
    {kCrtDll, "_lock", kRuntimeEntry, kCrt, ""},
    {kCrtDll, "_unlock", kRuntimeEntry, kCrt, ""},
};


TEST(DllImports, ExactlyTheListEachOnWindowsXp) {
    const std::string path = dll_beside_program();
    PeFile dll(path);
    ASSERT_TRUE(dll.valid()) << path;
    std::set<std::pair<std::string, std::string>> expected;
    for (const Expected& e : kImports) expected.insert({e.dll, e.name});

    const std::vector<Import> imports = imports_of(dll);
    ASSERT_TRUE(dll.intact()) << "the import table runs past the file";
    std::set<std::pair<std::string, std::string>> found;
    for (const Import& import : imports) {
        EXPECT_FALSE(import.by_ordinal) << import.dll << " " << import.name << ": by ordinal, not checkable by name";
        found.insert({lower(import.dll), import.name});
    }
    for (const auto& f : found)
        EXPECT_TRUE(expected.count(f)) << f.first << "!" << f.second
                                       << " is imported but not on the list: say who reaches it and that Windows XP SP3 "
                                          "(XP x64 for a 64-bit DLL) has it, or drop it";
    for (const auto& e : expected)
        EXPECT_TRUE(found.count(e)) << e.first << "!" << e.second << " is on the list but not imported: take it off";
}

// Each DLL imports from the system's kernel, its socket layer and its C
// runtime, and from nothing else.
TEST(DllImports, OnlyKernelSocketsAndTheCRuntime) {
    PeFile dll(dll_beside_program());
    ASSERT_TRUE(dll.valid()) << dll_beside_program();
    std::set<std::string> dlls;
    for (const Import& import : imports_of(dll)) dlls.insert(lower(import.dll));
    EXPECT_EQ(dlls, (std::set<std::string>{kK32, kWs2, kCrtDll}));
}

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
