// Reading a PE image (orbnet.dll) as a file, for the tests of its headers,
// exports and imports.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
    std::uint16_t dll_characteristics() const { return u16(pe_ + 24 + 70); }
    // Data directory i: its RVA and size. The directories follow 96 bytes
    // of optional header in a PE32 image, 112 in a PE32+ (64-bit) one.
    std::uint32_t directory_rva(int i) const { return u32(directories() + 8 * i); }
    std::uint32_t directory_size(int i) const { return u32(directories() + 8 * i + 4); }
    // The oldest Windows the image says it runs on (optional header fields).
    std::uint16_t os_version_major() const { return u16(pe_ + 24 + 40); }
    std::uint16_t os_version_minor() const { return u16(pe_ + 24 + 42); }
    std::uint16_t subsystem_version_major() const { return u16(pe_ + 24 + 48); }
    std::uint16_t subsystem_version_minor() const { return u16(pe_ + 24 + 50); }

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
constexpr int kLoadConfigDirectory = 10;

inline std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// One imported function: its DLL (lower case) and its name, or by_ordinal
// when it is imported by number alone.
struct Import {
    std::string dll;
    std::string name;
    bool by_ordinal = false;
};

// Every import of the image, from its import directory; a table that runs
// past the file leaves dll.intact() false. Entries of the lookup table are
// 4 bytes in a PE32 image, 8 in a PE32+ one, the ordinal flag their top bit.
inline std::vector<Import> imports_of(const PeFile& dll) {
    std::vector<Import> found;
    std::uint32_t entry = dll.offset(dll.directory_rva(kImportDirectory));
    for (int i = 0; i < 64 && dll.intact(); ++i, entry += 20) {
        const std::uint32_t name_rva = dll.u32(entry + 12);
        if (name_rva == 0) break;  // the all-zero entry ends the table
        const std::string dll_name = lower(dll.text_at_rva(name_rva));
        // The lookup table, or the address table where there is none.
        const std::uint32_t lookup = dll.u32(entry) ? dll.u32(entry) : dll.u32(entry + 16);
        const bool wide = dll.optional_magic() == 0x20B;
        std::uint32_t thunk = dll.offset(lookup);
        for (int j = 0; j < 4096 && dll.intact(); ++j, thunk += wide ? 8 : 4) {
            const std::uint32_t value = dll.u32(thunk);
            const std::uint32_t high = wide ? dll.u32(thunk + 4) : 0;
            if (value == 0 && high == 0) break;
            if ((wide ? high : value) & 0x80000000u) {
                found.push_back({dll_name, "#" + std::to_string(value & 0xFFFF), true});
            } else {
                found.push_back({dll_name, dll.text_at_rva(value + 2), false});  // past the 2-byte hint
            }
        }
    }
    return found;
}
