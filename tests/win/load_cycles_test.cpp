// A host that loads and frees the shipped DLL again and again (plug-in and
// script hosts do so all day) loses nothing by it: after hundreds of
// LoadLibrary and FreeLibrary cycles, each with a whole exchange, the
// process's heaps hold no more than after the first fifty, and the handles
// of the kinds the library makes (sockets) are back to their count. The
// first cycles may leave what the system keeps once per process (the
// socket layer's per-thread state); a loss per cycle grows past the
// allowance. The host starts no socket layer of its own, so each cycle's
// OrbNetDone is the process's last WSACleanup, as in a host that uses no
// sockets itself.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "dll_path.h"
#include "support/load_cycles.h"
#include "support/support.h"

namespace {


int port_of(std::uint32_t socket) {
    sockaddr_in local{};
    int length = sizeof local;
    if (::getsockname(static_cast<SOCKET>(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

// Bytes in use in every heap of the process: the C runtime's heap, where
// the DLL's allocations go, is one of its own, beside the process heap.
long long heaps_in_use() {
    std::vector<HANDLE> heaps(64);
    const DWORD n = ::GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (n == 0 || n > heaps.size()) return -1;
    long long bytes = 0;
    for (DWORD i = 0; i < n; ++i) {
        if (!::HeapLock(heaps[i])) return -1;
        PROCESS_HEAP_ENTRY entry{};
        while (::HeapWalk(heaps[i], &entry)) {
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) bytes += static_cast<long long>(entry.cbData);
        }
        ::HeapUnlock(heaps[i]);
    }
    return bytes;
}

// One load, use and free; "" when all went well.
std::string cycle(const std::string& path) {
    HMODULE dll = ::LoadLibraryA(path.c_str());
    if (!dll) return "LoadLibrary: error " + std::to_string(::GetLastError());
    orbtest::Exports x{};
    std::string failed =
        orbtest::find_exports(&x, [&](const char* name) { return ::GetProcAddress(dll, name); })
            ? orbtest::use_once(x, port_of)
            : "an export is missing";
    if (!::FreeLibrary(dll) && failed.empty()) failed = "FreeLibrary";
    if (::GetModuleHandleA("orbnet.dll") && failed.empty()) failed = "the DLL stayed loaded";
    return failed;
}

TEST(LoadCycles, HundredsOfLoadsAndFreesLoseNoHeapAndNoHandle) {
    ASSERT_EQ(::GetModuleHandleA("orbnet.dll"), nullptr) << "this program must not link the DLL";
    ASSERT_GE(heaps_in_use(), 0) << "the heaps cannot be walked";
    const std::string path = dll_beside_program();
    long long heap_settled = 0;
    int sockets_settled = 0;
    for (int i = 1; i <= orbtest::kLoadCycles; ++i) {
        const std::string failed = cycle(path);
        ASSERT_EQ(failed, "") << "cycle " << i;
        if (i == orbtest::kLoadCyclesSettled) {
            heap_settled = heaps_in_use();
            sockets_settled = orbtest::open_files_and_sockets();
        }
    }
    const long long heap_after = heaps_in_use();
    const int sockets_after = orbtest::open_files_and_sockets();
    std::printf("heaps in use after cycle %d: %lld bytes, after cycle %d: %lld bytes; sockets and files %d, %d\n",
                orbtest::kLoadCyclesSettled, heap_settled, orbtest::kLoadCycles, heap_after, sockets_settled, sockets_after);
    EXPECT_LE(heap_after - heap_settled, orbtest::kLoadCycleAllowance) << "heap lost over " << orbtest::kLoadCycles - orbtest::kLoadCyclesSettled << " cycles";
    EXPECT_EQ(sockets_after, sockets_settled);
}

}  // namespace
