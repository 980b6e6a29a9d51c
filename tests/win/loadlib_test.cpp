// orbnet.dll as a host loads it: LoadLibrary, then every call through a
// pointer that GetProcAddress found by the function's name. This program
// does not link the DLL; orbnet.h supplies only the types.
#include <winsock2.h>

#include <gtest/gtest.h>

#include <cstring>

#include "dll_path.h"
#include "orbnet.h"
#include "support/leak_check.h"

namespace {

using InitFn = int(__cdecl*)(void);
using FillAddrFn = int(__cdecl*)(OrbNetAddr*, const char*, int);
using ConstrNameFn = int(__cdecl*)(struct sockaddr_in*, const char*, int);
using ServerStartFn = OrbNetHandle(__cdecl*)(OrbNetAddr);
using ConnectFn = OrbNetHandle(__cdecl*)(OrbNetAddr, int);
using WaitFn = OrbNetHandle(__cdecl*)(OrbNetHandle, int);
using ReleaseFn = void(__cdecl*)(OrbNetHandle);
using HostNameFn = int(__cdecl*)(OrbNetHandle, char*);
using SendRetCodeFn = int(__cdecl*)(OrbNetHandle, int);
using RecvRetCodeFn = int(__cdecl*)(OrbNetHandle);
using SendBufferFn = int(__cdecl*)(OrbNetHandle, const void*, unsigned, int);
using RecvBufferFn = int(__cdecl*)(OrbNetHandle, char*, unsigned, int);

// Each test gets its own LoadLibrary and FreeLibrary pair, so a pointer obtained through get() is
// usable only until TearDown and must not be kept across tests.
class LoadedDll : public ::testing::Test {
protected:
    // The fatal assertion makes GoogleTest skip the test body when loading fails, but TearDown
    // still runs, which is why it checks module_ for null first.
    void SetUp() override {
        orbtest::dll_unloads_may_leave_a_handle();
        module_ = ::LoadLibraryA(dll_beside_program().c_str());
        ASSERT_NE(module_, nullptr) << dll_beside_program() << ": error " << ::GetLastError();
    }
    void TearDown() override {
        if (module_) {
            EXPECT_NE(::FreeLibrary(module_), 0);
        }
    }

    // Looks the name up and casts the address to Fn. Nothing checks that Fn matches the real
    // signature, so the alias must agree with orbnet.h. A missing name is only a non-fatal failure
    // and yields null, so callers assert on the pointers before using them.
    template <class Fn>
    Fn get(const char* name) {
        FARPROC p = ::GetProcAddress(module_, name);
        EXPECT_NE(p, nullptr) << name;
        // Going through void* keeps the compiler from warning about a cast between unrelated
        // function types.
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(p));
    }

    HMODULE module_ = nullptr;
};

#if defined(__i386__)
// Calls FillAddr with the stack pointer watched around the call: with the
// C calling convention the callee leaves its 12 bytes of arguments for
// the caller to remove, so the pointer moves by nothing but what this
// code does itself. *moved receives the difference.
int fill_addr_watching_the_stack(FillAddrFn fn, OrbNetAddr* record, const char* host, int port, int* moved) {
    int result;
    int delta;
    // ESI keeps the starting stack pointer because a callee must preserve it. A __cdecl callee
    // gives a delta of 0; one that popped its own 12 bytes would give 12 after the addl. The last
    // movl restores ESP even then, so the function can still return. Inputs must be in registers,
    // since the pushes would shift anything addressed relative to ESP.
    __asm__ __volatile__(
        "movl %%esp, %%esi\n\t"
        "pushl %[port]\n\t"
        "pushl %[host]\n\t"
        "pushl %[record]\n\t"
        "call *%[fn]\n\t"
        "addl $12, %%esp\n\t"  // the caller removes the arguments
        "movl %%esp, %%ecx\n\t"
        "subl %%esi, %%ecx\n\t"
        "movl %%esi, %%esp"
        : "=a"(result), "=c"(delta)
        : [fn] "r"(fn), [record] "r"(record), [host] "r"(host), [port] "r"(port)
        : "edx", "esi", "memory", "cc");
    *moved = delta;
    return result;
}
#else
// 64-bit Windows has one calling convention, in which the caller always
// owns the argument space: there is nothing for the callee to remove.
int fill_addr_watching_the_stack(FillAddrFn fn, OrbNetAddr* record, const char* host, int port, int* moved) {
    *moved = 0;
    return fn(record, host, port);
}
#endif

// Builds the record without FillAddr, zeroing it first. The copy is unbounded, so host and its
// terminator must fit in the record's host field.
OrbNetAddr record_of(const char* host, int port) {
    OrbNetAddr a;
    std::memset(&a, 0, sizeof a);
    std::strcpy(a.host, host);
    a.port = port;
    return a;
}

// The slot of the DLL's import address table through which its code calls
// fn of dll, as the loader filled it in; null when the DLL imports no such
// function by name.
void** import_slot(HMODULE module, const char* dll, const char* fn) {
    auto* base = reinterpret_cast<unsigned char*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* d = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); d->Name; ++d) {
        if (::lstrcmpiA(reinterpret_cast<const char*>(base + d->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + d->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* by_name = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(by_name->Name), fn) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

WORD g_version_asked = 0;
int WINAPI recording_startup(WORD version, WSADATA* data) {
    g_version_asked = version;
    return ::WSAStartup(version, data);
}

// The shipped DLL starts the socket layer asking for version 1.1 (the word
// 0x0101): seen by putting a recorder into its import of WSAStartup, as a
// host's hooking library would (test_win_startup sees the same through the
// table of calls, in a program that links the library's code).
TEST_F(LoadedDll, StartsTheSocketLayerAskingForVersionOneOne) {
    void** slot = import_slot(module_, "ws2_32.dll", "WSAStartup");
    ASSERT_NE(slot, nullptr) << "the DLL imports no WSAStartup";
    DWORD was = 0;
    ASSERT_TRUE(::VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &was));
    void* const real = *slot;
    *slot = reinterpret_cast<void*>(&recording_startup);
    g_version_asked = 0;
    auto init = get<InitFn>("OrbNetInit");
    auto done = get<InitFn>("OrbNetDone");
    ASSERT_TRUE(init && done);
    const int started = init();
    *slot = real;
    DWORD ignored = 0;
    ::VirtualProtect(slot, sizeof *slot, was, &ignored);
    ASSERT_EQ(started, 1);
    EXPECT_EQ(done(), 0);
    EXPECT_EQ(g_version_asked, 0x0101);
}

TEST_F(LoadedDll, OnlyUndecoratedNamesResolve) {
    // Shows that lookups work on this module, so the nulls expected below mean something.
    EXPECT_NE(::GetProcAddress(module_, "OrbNetInit"), nullptr);
    // The decorated forms are those of 32-bit __cdecl and __stdcall; @12 would be three 4-byte
    // arguments. The last name differs only in case, which GetProcAddress distinguishes.
    for (const char* name : {"_OrbNetInit", "OrbNetInit@0", "_FillAddr@12", "is_host_name", "orbnetinit"}) {
        EXPECT_EQ(::GetProcAddress(module_, name), nullptr) << name;
    }
}

TEST_F(LoadedDll, StartUpAddressingAndShutDown) {
    auto init = get<InitFn>("OrbNetInit");
    auto done = get<InitFn>("OrbNetDone");
    auto fill = get<FillAddrFn>("FillAddr");
    auto constr = get<ConstrNameFn>("constr_name");
    ASSERT_TRUE(init && done && fill && constr);

    ASSERT_EQ(init(), 1);
    OrbNetAddr record;
    std::memset(&record, 0, sizeof record);
    // Starts at a value the check rejects, so the helper has to write it.
    int moved = -1;
    EXPECT_EQ(fill_addr_watching_the_stack(fill, &record, "127.0.0.1", 80, &moved), 0);
    EXPECT_EQ(moved, 0) << "the callee removed its own arguments";
    EXPECT_STREQ(record.host, "127.0.0.1");
    EXPECT_EQ(record.port, 80);
    // FillAddr reports success as 0 and failure as 1, the reverse of OrbNetInit and constr_name,
    // which return 1 on success.
    EXPECT_EQ(fill(nullptr, "h", 1), 1) << "a fault inside the DLL is its failure result";

    unsigned char out[16];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(constr(reinterpret_cast<struct sockaddr_in*>(out), "127.0.0.1", 80), 1);
    // Family 2 in little-endian order, then port 80 (0x0050) and the address in network order.
    const unsigned char expected[8] = {2, 0, 0x00, 0x50, 127, 0, 0, 1};
    EXPECT_EQ(std::memcmp(out, expected, sizeof expected), 0);
    EXPECT_EQ(out[8], 0xEE) << "the reserved bytes are left alone";

    EXPECT_EQ(done(), 0);
    EXPECT_EQ(get<InitFn>("OrbNetReadToFile")(), 0);
    EXPECT_EQ(get<InitFn>("OrbNetSendFile")(), 0);
}

TEST_F(LoadedDll, AWholeExchangeWithRecordsPassedByValue) {
    auto init = get<InitFn>("OrbNetInit");
    auto done = get<InitFn>("OrbNetDone");
    auto start = get<ServerStartFn>("OrbNetServerStart");
    auto connect = get<ConnectFn>("OrbNetConnect");
    auto wait = get<WaitFn>("OrbNetServerWaitForConnection");
    auto stop = get<ReleaseFn>("OrbNetServerStop");
    auto close = get<ReleaseFn>("OrbNetCloseConnection");
    auto host_name = get<HostNameFn>("OrbNetGetConnectedHostName");
    auto send_buffer = get<SendBufferFn>("OrbNetSendBuffer");
    auto recv_buffer = get<RecvBufferFn>("OrbNetRecvBuffer");
    auto send_code = get<SendRetCodeFn>("OrbNetSendRetCode");
    auto recv_code = get<RecvRetCodeFn>("OrbNetRecvRetCode");
    ASSERT_TRUE(init && done && start && connect && wait && stop && close && host_name && send_buffer &&
                recv_buffer && send_code && recv_code);

    ASSERT_EQ(init(), 1);
    // Port 0 lets the system pick a free port, which getsockname then reads back.
    OrbNetHandle server = start(record_of("127.0.0.1", 0));
    ASSERT_NE(server, nullptr);
    sockaddr_in bound;
    int len = sizeof bound;
    ASSERT_EQ(::getsockname(static_cast<SOCKET>(server->socket), reinterpret_cast<sockaddr*>(&bound), &len), 0);

    // Connecting before waiting works on one thread because the system completes the connection
    // into the listener's queue.
    OrbNetHandle client = connect(record_of("127.0.0.1", ntohs(bound.sin_port)), 5);
    OrbNetHandle accepted = wait(server, 5);
    // Null and ORBNET_TIMED_OUT are separate failure values, so both are excluded before a handle
    // is used.
    ASSERT_NE(client, nullptr);
    ASSERT_NE(client, ORBNET_TIMED_OUT);
    ASSERT_NE(accepted, nullptr);
    ASSERT_NE(accepted, ORBNET_TIMED_OUT);

    // The longest dotted IPv4 address is 15 characters, plus the terminator.
    char text[16] = {};
    EXPECT_EQ(host_name(accepted, text), 1);
    EXPECT_STREQ(text, "127.0.0.1");

    const char request[] = "request";
    char got[sizeof request] = {};
    // The size is 8, seven letters and the terminator, so what arrives is already a complete
    // string.
    EXPECT_EQ(send_buffer(client, request, sizeof request, 5), static_cast<int>(sizeof request));
    EXPECT_EQ(recv_buffer(accepted, got, sizeof got, 5), static_cast<int>(sizeof got));
    EXPECT_STREQ(got, request);
    // The return value is 40 whatever was expected of the code itself, which travels back to the
    // client as 1234.
    EXPECT_EQ(send_code(accepted, 1234), 40);
    EXPECT_EQ(recv_code(client), 1234);

    // Everything is released before OrbNetDone, and while the DLL holding these functions is still
    // loaded.
    close(client);
    close(accepted);
    stop(server);
    EXPECT_EQ(done(), 0);
}

}  // namespace
