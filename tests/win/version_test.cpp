// orbnet.dll's version resource, read back as Explorer and installers read
// it: the fixed file and product version and the strings that name it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dll_path.h"

namespace {

// Holds the raw version resource in data; load() must succeed before fixed() or text() can look
// anything up in it.
struct VersionInfo {
    std::vector<char> data;

    bool load(const std::string& path) {
        DWORD ignored = 0;
        const DWORD size = ::GetFileVersionInfoSizeA(path.c_str(), &ignored);
        // A size of 0 is the call's failure result, such as for a file with no version resource.
        if (size == 0) return false;
        data.resize(size);
        return ::GetFileVersionInfoA(path.c_str(), 0, size, data.data()) != 0;
    }

    // The returned pointer points into data, so it is good only while this object lives and data
    // is not reloaded.
    const VS_FIXEDFILEINFO* fixed() {
        void* at = nullptr;
        UINT length = 0;
        // The path "\\" selects the root block, which is the fixed info; a shorter block is
        // refused before the cast.
        if (!::VerQueryValueA(data.data(), "\\", &at, &length) || length < sizeof(VS_FIXEDFILEINFO)) return nullptr;
        return static_cast<const VS_FIXEDFILEINFO*>(at);
    }

    // A string of the US English, Unicode table; "(missing)" when absent.
    std::string text(const char* name) {
        const std::string query = std::string("\\StringFileInfo\\040904B0\\") + name;
        void* at = nullptr;
        UINT length = 0;
        if (!::VerQueryValueA(data.data(), query.c_str(), &at, &length) || !at) return "(missing)";
        // Copies up to the terminating null, so unlike fixed() the result does not depend on data.
        return static_cast<const char*>(at);
    }
};

// Both parts must fit in 16 bits: packed(1, 2) gives 0x00010002, but a low of 0x10000 would spill
// into the high half.
DWORD packed(unsigned high, unsigned low) { return static_cast<DWORD>(high << 16 | low); }

class Version : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so the tests can rely on a loaded
    // info.
    void SetUp() override { ASSERT_TRUE(info.load(dll_beside_program())) << "no version resource in orbnet.dll"; }
    VersionInfo info;
};

TEST_F(Version, FixedInfoCarriesTheProjectVersion) {
    const VS_FIXEDFILEINFO* f = info.fixed();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(f->dwFileVersionMS, packed(ORBNET_TEST_VERSION_MAJOR, ORBNET_TEST_VERSION_MINOR));
    EXPECT_EQ(f->dwFileVersionLS, packed(ORBNET_TEST_VERSION_PATCH, 0));
    EXPECT_EQ(f->dwProductVersionMS, f->dwFileVersionMS);
    EXPECT_EQ(f->dwProductVersionLS, f->dwFileVersionLS);
    EXPECT_EQ(f->dwFileType, static_cast<DWORD>(VFT_DLL));
    EXPECT_EQ(f->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    // Only flag bits that the mask marks as valid count.
    EXPECT_EQ(f->dwFileFlags & f->dwFileFlagsMask, 0u) << "neither debug nor pre-release";
}

TEST_F(Version, StringsNameTheProductAndTheFile) {
    const struct {
        const char* name;
        std::string want;
    } cases[] = {
        {"ProductName", "orbnet"},
        {"ProductVersion", ORBNET_TEST_VERSION},
        {"FileVersion", ORBNET_TEST_VERSION},
        {"FileDescription", ORBNET_TEST_DESCRIPTION},
        {"OriginalFilename", "orbnet.dll"},
        {"InternalName", "orbnet"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and an absent string shows up as
    // "(missing)".
    for (const auto& c : cases) EXPECT_EQ(info.text(c.name), c.want) << c.name;
}

}  // namespace
