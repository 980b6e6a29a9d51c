// orbnet.dll as a file: a DLL for the build's architecture whose export
// table holds exactly the
// names of the export list, each a function of its own, and whose imports
// are all DLLs that Windows ships.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "dll_path.h"
#include "orbnet.h"
#include "export_list.h"  // kExportList: the names of include/orbnet.def
#include "pe_file.h"
#include "support/leak_check.h"

namespace {

// The DLL's machine is the one of the program that loads it.
#if defined(__x86_64__)
constexpr std::uint16_t kMachine = 0x8664;  // x86-64
constexpr std::uint16_t kMagic = 0x20B;     // PE32+
#else
constexpr std::uint16_t kMachine = 0x14C;  // i386
constexpr std::uint16_t kMagic = 0x10B;    // PE32
#endif

TEST(DllFile, IsADllForThisArchitecture) {
    PeFile dll(dll_beside_program());
    ASSERT_TRUE(dll.valid()) << dll_beside_program();
    EXPECT_EQ(dll.machine(), kMachine);
    EXPECT_EQ(dll.optional_magic(), kMagic);
    EXPECT_NE(dll.characteristics() & 0x2000, 0);  // IMAGE_FILE_DLL
}

TEST(DllFile, ExportsExactlyTheNamesOfTheExportList) {
    PeFile dll(dll_beside_program());
    ASSERT_TRUE(dll.valid()) << dll_beside_program();
    const std::uint32_t dir_rva = dll.directory_rva(kExportDirectory);
    const std::uint32_t dir_size = dll.directory_size(kExportDirectory);
    ASSERT_NE(dir_rva, 0u) << "no export table";
    const std::uint32_t dir = dll.offset(dir_rva);

    EXPECT_EQ(lower(dll.text_at_rva(dll.u32(dir + 12))), "orbnet.dll");
    const std::uint32_t functions = dll.u32(dir + 20);
    const std::uint32_t names = dll.u32(dir + 24);
    const std::uint32_t function_table = dll.offset(dll.u32(dir + 28));
    const std::uint32_t name_table = dll.offset(dll.u32(dir + 32));
    const std::uint32_t ordinal_table = dll.offset(dll.u32(dir + 36));

    std::set<std::string> exported;
    std::set<std::uint16_t> ordinals;
    for (std::uint32_t i = 0; i < names; ++i) {
        const std::string name = dll.text_at_rva(dll.u32(name_table + 4 * i));
        const std::uint16_t ordinal = dll.u16(ordinal_table + 2 * i);
        const std::uint32_t code = dll.u32(function_table + 4 * ordinal);
        SCOPED_TRACE(name);
        EXPECT_TRUE(exported.insert(name).second) << "exported twice";
        EXPECT_TRUE(ordinals.insert(ordinal).second) << "shares its function with another name";
        EXPECT_LT(ordinal, functions);
        // An RVA inside the export directory would be a forwarder, not code.
        EXPECT_FALSE(code >= dir_rva && code < dir_rva + dir_size) << "forwarded elsewhere";
        EXPECT_NE(code, 0u);
    }
    ASSERT_TRUE(dll.intact()) << "the export table runs past the file";

    const std::set<std::string> listed(std::begin(kExportList), std::end(kExportList));
    EXPECT_EQ(listed.size(), 25u) << "the export list itself";
    EXPECT_EQ(exported, listed);
    EXPECT_EQ(functions, names) << "no function is exported by ordinal alone";
}

TEST(DllFile, ImportsOnlyDllsThatWindowsShips) {
    PeFile dll(dll_beside_program());
    ASSERT_TRUE(dll.valid()) << dll_beside_program();
    // The compiler's runtime (libgcc, libstdc++) is linked in,
    // so nothing beyond these is needed where the DLL is installed.
    const std::set<std::string> system = {"kernel32.dll", "ntdll.dll", "msvcrt.dll", "ws2_32.dll", "wsock32.dll",
                                          "advapi32.dll", "user32.dll"};
    std::set<std::string> imported;
    for (const Import& import : imports_of(dll)) imported.insert(import.dll);
    ASSERT_TRUE(dll.intact()) << "the import table runs past the file";
    EXPECT_TRUE(imported.count("ws2_32.dll")) << "the socket layer";
    for (const std::string& name : imported) {
        const bool crt_api_set = name.rfind("api-ms-win-crt-", 0) == 0;
        EXPECT_TRUE(system.count(name) || crt_api_set) << name << " is not part of Windows";
    }
}

}  // namespace

// SafeSEH and the exception chain are 32-bit Windows' own; 64-bit Windows
// finds handlers through unwind data (seh_x64_test.cpp).
#if !defined(__x86_64__)
#include "platform/win/exception_chain.h"

namespace {

// The frame handler at the head of the thread's exception chain when a
// fault inside the DLL's guard is first seen: the guard's own.
void* g_handler_seen = nullptr;

LONG CALLBACK note_chain_head(EXCEPTION_POINTERS*) {
    EXCEPTION_REGISTRATION_RECORD* head = orbnet::platform::chain_head();
    if (!g_handler_seen) g_handler_seen = reinterpret_cast<void*>(head->Handler);
    return EXCEPTION_CONTINUE_SEARCH;
}

// The RVA of the handler the DLL's fault guard registers, found by letting
// it take one fault.
std::uint32_t guard_handler_rva() {
    orbtest::dll_unloads_may_leave_a_handle();
    HMODULE dll = ::LoadLibraryA(dll_beside_program().c_str());
    if (!dll) return 0;
    using FillAddrFn = int(__cdecl*)(OrbNetAddr*, const char*, int);
    auto fill = reinterpret_cast<FillAddrFn>(reinterpret_cast<void*>(::GetProcAddress(dll, "FillAddr")));
    g_handler_seen = nullptr;
    void* watcher = ::AddVectoredExceptionHandler(1, note_chain_head);
    void* page = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    const int result = fill ? fill(static_cast<OrbNetAddr*>(page), "h", 1) : 0;
    ::VirtualFree(page, 0, MEM_RELEASE);
    ::RemoveVectoredExceptionHandler(watcher);
    const auto base = reinterpret_cast<std::uintptr_t>(dll);
    const auto handler = reinterpret_cast<std::uintptr_t>(g_handler_seen);
    ::FreeLibrary(dll);
    return result == 1 && handler > base ? static_cast<std::uint32_t>(handler - base) : 0;
}

// Windows calls a frame handler only if its image is not marked as having
// none (NO_SEH) and, when the image lists its safe handlers (SafeSEH, in
// the load configuration), the list holds it.
TEST(DllFile, GuardHandlerIsOneWindowsCalls) {
    PeFile dll(dll_beside_program());
    ASSERT_TRUE(dll.valid());
    constexpr std::uint16_t kNoSeh = 0x0400;  // IMAGE_DLLCHARACTERISTICS_NO_SEH
    EXPECT_EQ(dll.dll_characteristics() & kNoSeh, 0);

    const std::uint32_t handler = guard_handler_rva();
    ASSERT_NE(handler, 0u) << "the guard's handler was not seen at the head of the chain";
    if (dll.directory_size(kLoadConfigDirectory) == 0) {
        std::printf("no load configuration: Windows takes every handler inside the image\n");
        return;
    }
    const std::uint32_t config = dll.offset(dll.directory_rva(kLoadConfigDirectory));
    const std::uint32_t config_size = dll.u32(config);
    if (config_size < 0x48 || dll.u32(config + 0x44) == 0) {
        std::printf("a load configuration without a SafeSEH table\n");
        return;
    }
    // The table holds RVAs; its VA is relative to the image base.
    const std::uint32_t image_base = dll.u32(24 + 28 + dll.u32(0x3C));
    const std::uint32_t table = dll.offset(dll.u32(config + 0x40) - image_base);
    const std::uint32_t count = dll.u32(config + 0x44);
    bool listed = false;
    for (std::uint32_t i = 0; i < count && dll.intact(); ++i) listed = listed || dll.u32(table + 4 * i) == handler;
    ASSERT_TRUE(dll.intact());
    EXPECT_TRUE(listed) << "handler RVA " << handler << " is not among the " << count << " safe handlers";
}

}  // namespace
#endif
