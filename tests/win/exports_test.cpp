// orbnet.dll as a file: a 32-bit DLL whose export table holds exactly the
// names of the export list, each a function of its own, and whose imports
// are all DLLs that Windows ships.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <set>
#include <string>

#include "dll_path.h"
#include "export_list.h"  // kExportList: the names of include/orbnet.def
#include "pe_file.h"

namespace {

TEST(DllFile, IsA32BitDll) {
    PeFile dll(dll_beside_program());
    ASSERT_TRUE(dll.valid()) << dll_beside_program();
    EXPECT_EQ(dll.machine(), 0x14C);               // i386
    EXPECT_EQ(dll.optional_magic(), 0x10B);        // PE32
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
