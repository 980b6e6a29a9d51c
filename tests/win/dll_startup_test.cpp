// What orbnet.dll does while it loads and unloads, inside the loader's
// lock: nothing that loads or frees a library, which Microsoft's DLL best
// practices name as a cause of deadlocks. The compiler's 32-bit start-up
// objects would: they register the DLL's unwind tables with the host's
// shared compiler runtime when one is loaded, through LoadLibrary, and
// free it at unload. The DLL links without them (src/CMakeLists.txt).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dll_path.h"
#include "orbnet.h"
#include "pe_file.h"

namespace {

#if defined(__x86_64__)
constexpr const char* kHostRuntime = "libgcc_s_seh-1.dll";
#else
constexpr const char* kHostRuntime = "libgcc_s_dw2-1.dll";
#endif

bool starts_with(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

TEST(DllStartup, ImportsNothingThatLoadsOrFreesALibrary) {
    PeFile dll(dll_beside_program());
    ASSERT_TRUE(dll.valid()) << dll_beside_program();
    const std::vector<Import> imports = imports_of(dll);
    ASSERT_TRUE(dll.intact());
    for (const Import& import : imports) {
        EXPECT_FALSE(starts_with(import.name, "LoadLibrary") || starts_with(import.name, "FreeLibrary") ||
                     starts_with(import.name, "LdrLoadDll") || starts_with(import.name, "LdrUnloadDll"))
            << import.dll << "!" << import.name;
    }
}

// The file names no compiler runtime DLL to look for.
TEST(DllStartup, NamesNoSharedCompilerRuntime) {
    std::ifstream in(dll_beside_program(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 4096u);
    EXPECT_EQ(bytes.find("libgcc_s"), std::string::npos);
}

template <class Fn>
Fn proc(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

std::string stub_path() {
    std::string dir = dll_beside_program();
    dir.resize(dir.size() - std::string("orbnet.dll").size());
    return dir + "host_runtime\\" + kHostRuntime;
}

// A host with the shared compiler runtime loaded (a stand-in that counts
// the calls start-up code would make): loading, using and unloading the
// DLL calls none of it and leaves its load count as it was.
TEST(DllStartup, LeavesTheHostsCompilerRuntimeAlone) {
    HMODULE runtime = ::LoadLibraryA(stub_path().c_str());
    ASSERT_NE(runtime, nullptr) << stub_path();
    ASSERT_EQ(::GetModuleHandleA(kHostRuntime), runtime);
    auto calls = proc<long (*)()>(runtime, "stub_calls");
    ASSERT_NE(calls, nullptr);

    ASSERT_EQ(::GetModuleHandleA("orbnet.dll"), nullptr) << "this program must not link the DLL";
    HMODULE dll = ::LoadLibraryA(dll_beside_program().c_str());
    ASSERT_NE(dll, nullptr);
    auto init = proc<decltype(&OrbNetInit)>(dll, "OrbNetInit");
    auto done = proc<decltype(&OrbNetDone)>(dll, "OrbNetDone");
    auto host_ip = proc<decltype(&OrbNetGetConnectedHostIP)>(dll, "OrbNetGetConnectedHostIP");
    ASSERT_TRUE(init && done && host_ip);
    EXPECT_EQ(init(), 1);
    // The guard works as in any host: a bad handle is a failure result.
    std::uint32_t ip = 0;
    EXPECT_EQ(host_ip(reinterpret_cast<OrbNetHandle>(static_cast<std::uintptr_t>(0x10)), &ip), 0);
    EXPECT_EQ(done(), 0);
    ASSERT_TRUE(::FreeLibrary(dll));
    EXPECT_EQ(::GetModuleHandleA("orbnet.dll"), nullptr) << "the DLL stayed loaded";

    EXPECT_EQ(calls(), 0) << "the DLL registered its unwind tables with the host's runtime";
    ASSERT_TRUE(::FreeLibrary(runtime));
    EXPECT_EQ(::GetModuleHandleA(kHostRuntime), nullptr) << "the DLL left a reference to the host's runtime behind";
}

}  // namespace
