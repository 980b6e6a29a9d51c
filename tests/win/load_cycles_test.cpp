// A host that loads and frees the shipped DLL again and again (plug-in and
// script hosts do so all day) loses nothing by it: after hundreds of
// LoadLibrary and FreeLibrary cycles, each with a whole exchange, the
// process's heaps hold no more blocks and bytes than after the first
// fifty, and the handles of the kinds the library makes (sockets) are back
// to their count; nor when a thread of the host's, alive throughout, takes
// a name text in each cycle and holds it over the unload. The first cycles
// may leave what the system keeps once per process (the socket layer's
// per-thread state); a loss per cycle grows past the allowance. The host
// starts no socket layer of its own, so each cycle's OrbNetDone is the
// process's last WSACleanup, as in a host that uses no sockets itself.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "dll_path.h"
#include "support/load_cycles.h"
#include "support/support.h"

namespace {

// Bytes the heaps may gain besides the blocks' count (a block kept and
// grown shows only in bytes).
constexpr long long kAllowedBytes = 4096;

int port_of(std::uint32_t socket) {
    sockaddr_in local{};
    int length = sizeof local;
    if (::getsockname(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

// One load, use and free; "" when all went well.
std::string cycle(const std::string& path, const std::function<std::string(const orbtest::Exports&)>& use) {
    HMODULE dll = ::LoadLibraryA(path.c_str());
    if (!dll) return "LoadLibrary: error " + std::to_string(::GetLastError());
    orbtest::Exports x{};
    std::string failed =
        orbtest::find_exports(&x, [&](const char* name) { return ::GetProcAddress(dll, name); })
            ? use(x)
            : "an export is missing";
    if (!::FreeLibrary(dll) && failed.empty()) failed = "FreeLibrary";
    if (::GetModuleHandleA("orbnet.dll") && failed.empty()) failed = "the DLL stayed loaded";
    return failed;
}

// The cycles with use in each, and what the later ones left.
void expect_nothing_lost(const std::function<std::string(const orbtest::Exports&)>& use) {
    ASSERT_EQ(::GetModuleHandleA("orbnet.dll"), nullptr) << "this program must not link the DLL";
    ASSERT_GE(orbtest::heap_in_use().blocks, 0) << "the heaps cannot be walked";
    const std::string path = dll_beside_program();
    orbtest::HeapUse heap_settled;
    int sockets_settled = 0;
    for (int i = 1; i <= orbtest::kLoadCycles; ++i) {
        const std::string failed = cycle(path, use);
        ASSERT_EQ(failed, "") << "cycle " << i;
        if (i == orbtest::kLoadCyclesSettled) {
            heap_settled = orbtest::heap_in_use();
            sockets_settled = orbtest::open_files_and_sockets();
        }
    }
    const orbtest::HeapUse heap_after = orbtest::heap_in_use();
    const int sockets_after = orbtest::open_files_and_sockets();
    std::printf("heaps in use after cycle %d: %lld blocks, %lld bytes; after cycle %d: %lld blocks, %lld bytes; "
                "sockets and files %d, %d\n",
                orbtest::kLoadCyclesSettled, heap_settled.blocks, heap_settled.bytes, orbtest::kLoadCycles,
                heap_after.blocks, heap_after.bytes, sockets_settled, sockets_after);
    const int cycles = orbtest::kLoadCycles - orbtest::kLoadCyclesSettled;
    EXPECT_LT(heap_after.blocks - heap_settled.blocks, orbtest::kLoadCycleAllowedBlocks)
        << "heap blocks lost over " << cycles << " cycles";
    EXPECT_LE(heap_after.bytes - heap_settled.bytes, kAllowedBytes) << "heap bytes lost over " << cycles << " cycles";
    EXPECT_EQ(sockets_after, sockets_settled);
}

TEST(LoadCycles, HundredsOfLoadsAndFreesLoseNoHeapAndNoHandle) {
    expect_nothing_lost([](const orbtest::Exports& x) { return orbtest::use_once(x, port_of); });
}

TEST(LoadCycles, TextsHeldByALiveThreadGoWithEachFree) {
    orbtest::TextHolder holder;
    expect_nothing_lost([&](const orbtest::Exports& x) { return orbtest::hold_text_once(x, &holder); });
}

}  // namespace
