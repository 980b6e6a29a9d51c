// orbnet.dll as a file: a DLL for the build's architecture whose export
// table holds exactly the
// names of the export list, each a function of its own, and whose imports
// are all DLLs that Windows ships.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "dll_path.h"
#include "export_list.h"  // kExportList: the names of include/orbnet.def

namespace {

// The parts of a PE image the checks read, by the file offsets of its
// headers; every read is bounds-checked against the file.
class PeFile {
public:
    explicit PeFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (bytes_.size() < 0x40 || u16(0) != 0x5A4D) return;  // "MZ"
        pe_ = u32(0x3C);
        if (u32(pe_) != 0x00004550) return;                      // "PE\0\0"
        const std::uint32_t optional = pe_ + 24;
        const std::uint32_t sections = optional + u16(pe_ + 20);
        for (std::uint32_t i = 0; i < u16(pe_ + 6); ++i) {
            const std::uint32_t s = sections + i * 40;
            sections_.push_back({u32(s + 12), std::max(u32(s + 8), u32(s + 16)), u32(s + 20)});
        }
        valid_ = ok_;
    }

    bool valid() const { return valid_; }
    std::uint16_t machine() const { return u16(pe_ + 4); }
    std::uint16_t characteristics() const { return u16(pe_ + 22); }
    std::uint16_t optional_magic() const { return u16(pe_ + 24); }
    // Data directory i: its RVA and size. The directories follow 96 bytes
    // of optional header in a PE32 image, 112 in a PE32+ (64-bit) one.
    std::uint32_t directory_rva(int i) const { return u32(directories() + 8 * i); }
    std::uint32_t directory_size(int i) const { return u32(directories() + 8 * i + 4); }

    // The file offset of an RVA, through the section that holds it.
    std::uint32_t offset(std::uint32_t rva) const {
        for (const Section& s : sections_) {
            if (rva >= s.rva && rva - s.rva < s.size) return s.raw + (rva - s.rva);
        }
        ok_ = false;
        return 0;
    }
    std::uint16_t u16(std::uint32_t at) const { return static_cast<std::uint16_t>(byte(at) | byte(at + 1) << 8); }
    std::uint32_t u32(std::uint32_t at) const { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; }
    std::string text_at_rva(std::uint32_t rva) const {
        std::string s;
        for (std::uint32_t at = offset(rva); ok_ && byte(at) != 0 && s.size() < 256; ++at) s += static_cast<char>(byte(at));
        return s;
    }
    bool intact() const { return ok_; }

private:
    std::uint32_t directories() const { return pe_ + 24 + (optional_magic() == 0x20B ? 112 : 96); }
    struct Section {
        std::uint32_t rva, size, raw;
    };
    unsigned byte(std::uint32_t at) const {
        if (at >= bytes_.size()) {
            ok_ = false;
            return 0;
        }
        return static_cast<unsigned char>(bytes_[at]);
    }

    std::vector<char> bytes_;
    std::vector<Section> sections_;
    std::uint32_t pe_ = 0;
    mutable bool ok_ = true;
    bool valid_ = false;
};

constexpr int kExportDirectory = 0;
constexpr int kImportDirectory = 1;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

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
    // The compiler's runtime (libgcc, libstdc++, winpthread) is linked in,
    // so nothing beyond these is needed where the DLL is installed.
    const std::set<std::string> system = {"kernel32.dll", "ntdll.dll", "msvcrt.dll", "ws2_32.dll", "wsock32.dll",
                                          "advapi32.dll", "user32.dll"};
    std::uint32_t entry = dll.offset(dll.directory_rva(kImportDirectory));
    std::set<std::string> imported;
    for (int i = 0; i < 64 && dll.intact(); ++i, entry += 20) {
        const std::uint32_t name_rva = dll.u32(entry + 12);
        if (name_rva == 0) break;  // the all-zero entry ends the table
        imported.insert(lower(dll.text_at_rva(name_rva)));
    }
    ASSERT_TRUE(dll.intact()) << "the import table runs past the file";
    EXPECT_TRUE(imported.count("ws2_32.dll")) << "the socket layer";
    for (const std::string& name : imported) {
        const bool crt_api_set = name.rfind("api-ms-win-crt-", 0) == 0;
        EXPECT_TRUE(system.count(name) || crt_api_set) << name << " is not part of Windows";
    }
}

}  // namespace
