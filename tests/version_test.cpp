// The version in orbnet.h against the other places that state it: the CMake
// project, the pkg-config file and the CMake package's version file (their
// fields are read when the build is configured). The DLL's version resource
// is compared with the project version by test_win_version.
#include <gtest/gtest.h>
#include <orbnet.h>

#include <string>

namespace {

const std::string kHeader = ORBNET_VERSION_STRING;

TEST(Version, HeaderMacrosAreTheProjectVersion) {
    EXPECT_EQ(ORBNET_VERSION_MAJOR, ORBNET_TEST_PROJECT_VERSION_MAJOR);
    EXPECT_EQ(ORBNET_VERSION_MINOR, ORBNET_TEST_PROJECT_VERSION_MINOR);
    EXPECT_EQ(ORBNET_VERSION_PATCH, ORBNET_TEST_PROJECT_VERSION_PATCH);
    EXPECT_EQ(kHeader, ORBNET_TEST_PROJECT_VERSION);
    EXPECT_EQ(kHeader, std::to_string(ORBNET_VERSION_MAJOR) + "." + std::to_string(ORBNET_VERSION_MINOR) + "." +
                           std::to_string(ORBNET_VERSION_PATCH));
}

TEST(Version, PackageFilesCarryTheHeaderVersion) {
    if (std::string(ORBNET_TEST_PC_VERSION).empty()) GTEST_SKIP() << "no install rules in this build (ORBNET_INSTALL)";
    EXPECT_EQ(std::string(ORBNET_TEST_PC_VERSION), kHeader) << "Version: in orbnet.pc";
    EXPECT_EQ(std::string(ORBNET_TEST_PACKAGE_VERSION), kHeader) << "PACKAGE_VERSION in orbnetConfigVersion.cmake";
}

}  // namespace
