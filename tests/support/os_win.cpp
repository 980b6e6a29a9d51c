// The Windows side of the test support: handle counts and faulting pages.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <windows.h>

#include <string>
#include <vector>

#include "support/support.h"

namespace orbtest {
namespace {

// The handles of this process that counted() takes, found by asking about
// each handle value in turn. Handle values are multiples of 4 handed out
// lowest free first, so the search stops after two blocks of values in
// which none is open.
template <class Counted>
int count_by_probing(Counted counted) {
    constexpr ULONG_PTR kBlock = 256 * 4;
    int count = 0;
    int empty_blocks = 0;
    for (ULONG_PTR block = 0; empty_blocks < 2 && block < (ULONG_PTR{1} << 26); block += kBlock) {
        int open = 0;
        for (ULONG_PTR value = block == 0 ? 4 : block; value < block + kBlock; value += 4) {
            DWORD flags;
            const auto handle = reinterpret_cast<HANDLE>(value);
            open += ::GetHandleInformation(handle, &flags) && counted(handle) ? 1 : 0;
        }
        count += open;
        empty_blocks = open == 0 ? empty_blocks + 1 : 0;
    }
    return count;
}

// Handles that others open once per thread and keep for the thread's life
// are not the library's to answer for: they are opened here, before the
// first count, so every count includes them. GoogleTest opens one the
// first time it keeps a value for a thread (a trace, say), and wine two the
// first time a program writes to the debugger, as GoogleTest does for each
// skip or failure it reports; wine's
// socket layer one the first time a thread waits on a socket or binds one,
// and some on its first start. The socket here is a raw one, of a start of
// its own, so that programs that load the DLL instead of linking the
// library's code get them too.
void open_per_thread_handles() {
    thread_local bool opened = false;
    if (opened) return;
    opened = true;
    { SCOPED_TRACE("counting handles"); }
    ::OutputDebugStringA("");

    WSADATA data;
    if (::WSAStartup(MAKEWORD(1, 1), &data) != 0) return;
    const SOCKET s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s != INVALID_SOCKET) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local);
        fd_set reads;
        FD_ZERO(&reads);
        FD_SET(s, &reads);
        timeval none{0, 0};
        ::select(0, &reads, nullptr, nullptr, &none);
        ::closesocket(s);
    }
    ::WSACleanup();
}

}  // namespace

int open_handle_count() {
    open_per_thread_handles();
    DWORD count = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &count) && count > 0) return static_cast<int>(count);
    // A running process always holds handles: a count of 0 is a stub's
    // answer (wine's). The system's handle list would have the real one, but
    // wine 8's server crashes now and then while it lists the handles of
    // processes that come and go (tests run side by side): probe instead.
    return count_by_probing([](HANDLE) { return true; });
}

namespace {

// The name of a handle's object type ("File", "Event", "Semaphore"...), as
// ntdll's NtQueryObject gives it (ObjectTypeInformation, 2); empty when it
// cannot be had.
std::wstring object_type(HANDLE handle) {
    using Query = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<Query>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    struct TypeName {
        USHORT length;
        USHORT maximum;
        wchar_t* text;
    };
    union {
        TypeName name;
        char bytes[512];
    } info;
    ULONG got = 0;
    if (!query || query(handle, 2, &info, sizeof info, &got) != 0 || !info.name.text) return {};
    return std::wstring(info.name.text, info.name.length / sizeof(wchar_t));
}

}  // namespace

int open_files_and_sockets() {
    open_per_thread_handles();
    return count_by_probing([](HANDLE handle) {
        const std::wstring type = object_type(handle);
        return type.empty() || type == L"File";
    });
}

namespace {

std::optional<int> int_option(SOCKET s, int level, int name) {
    int value = 0;
    int len = sizeof value;
    if (::getsockopt(s, level, name, reinterpret_cast<char*>(&value), &len) != 0) return std::nullopt;
    return value;
}

std::optional<bool> flag_option(SOCKET s, int level, int name) {
    // Boolean options may come back in fewer bytes than an int.
    char value[4] = {0, 0, 0, 0};
    int len = sizeof value;
    if (::getsockopt(s, level, name, value, &len) != 0) return std::nullopt;
    for (int i = 0; i < len && i < 4; ++i)
        if (value[i]) return true;
    return false;
}

}  // namespace

SocketState socket_state(platform::Socket s) {
    const SOCKET native = static_cast<SOCKET>(s);
    SocketState st;
    st.keepalive = flag_option(native, SOL_SOCKET, SO_KEEPALIVE);
    st.recv_buffer = int_option(native, SOL_SOCKET, SO_RCVBUF);
    st.send_buffer = int_option(native, SOL_SOCKET, SO_SNDBUF);
    DWORD flags = 0;
    if (::GetHandleInformation(reinterpret_cast<HANDLE>(native), &flags))
        st.inheritable = (flags & HANDLE_FLAG_INHERIT) != 0;
    // Windows Sockets has no way to read the non-blocking mode back.
    st.nodelay = flag_option(native, IPPROTO_TCP, TCP_NODELAY);
    // The limits are DWORDs of milliseconds.
    if (auto v = int_option(native, SOL_SOCKET, SO_RCVTIMEO)) st.recv_timeout_ms = static_cast<long>(*v);
    if (auto v = int_option(native, SOL_SOCKET, SO_SNDTIMEO)) st.send_timeout_ms = static_cast<long>(*v);
    return st;
}

bool reset_on_close(platform::Socket s) {
    linger l{};
    l.l_onoff = 1;
    l.l_linger = 0;
    return ::setsockopt(static_cast<SOCKET>(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&l),
                        sizeof l) == 0;
}

HeapUse heap_in_use() {
    std::vector<HANDLE> heaps(64);
    const DWORD n = ::GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (n == 0 || n > heaps.size()) return {};
    HeapUse use{0, 0};
    for (DWORD i = 0; i < n; ++i) {
        if (!::HeapLock(heaps[i])) return {};
        PROCESS_HEAP_ENTRY entry{};
        while (::HeapWalk(heaps[i], &entry)) {
            if (!(entry.wFlags & PROCESS_HEAP_ENTRY_BUSY)) continue;
            use.bytes += static_cast<long long>(entry.cbData);
            ++use.blocks;
        }
        ::HeapUnlock(heaps[i]);
    }
    return use;
}

platform::Socket duplicate_socket(platform::Socket s) {
    HANDLE out = nullptr;
    if (!::DuplicateHandle(::GetCurrentProcess(), reinterpret_cast<HANDLE>(static_cast<SOCKET>(s)),
                           ::GetCurrentProcess(), &out, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return platform::kNoSocket;
    return static_cast<platform::Socket>(reinterpret_cast<ULONG_PTR>(out));
}

// Wine's closesocket does not release a handle that DuplicateHandle made:
// what it leaves is closed as the handle it is.
void close_duplicate(platform::Socket s) {
    ::closesocket(static_cast<SOCKET>(s));
    const auto handle = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(s));
    DWORD flags;
    if (::GetHandleInformation(handle, &flags)) ::CloseHandle(handle);
}

bool under_wine() {
    HMODULE ntdll = ::GetModuleHandleA("ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Wine hands the backlog to the Linux kernel underneath, which completes one
// connection more than it. Windows itself is not measured here.
int connections_queued_for(int backlog) { return under_wine() ? backlog + 1 : 0; }

void* unmapped_page() {
    // Reserved, committed and released again: nothing is mapped there.
    void* p = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (p) ::VirtualFree(p, 0, MEM_RELEASE);
    return p;
}

void* noaccess_page() {
    // Kept for the life of the test program: a fault target, never freed.
    static void* page = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_NOACCESS);
    return page;
}

void* page_past_file_end() { return nullptr; }

void** readonly_page_holding(void* pointer) {
    void* page = ::VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!page) return nullptr;
    *static_cast<void**>(page) = pointer;
    DWORD old = 0;
    ::VirtualProtect(page, 4096, PAGE_READONLY, &old);
    return static_cast<void**>(page);
}

bool sockets_are_small_numbers() { return false; }

std::string DescriptorBallast::fill(int, int) { return ""; }
DescriptorBallast::~DescriptorBallast() = default;

int nodelay_of(platform::Socket s) {
    // Windows writes a BOOL or a single byte depending on the version:
    // start from zero and read whatever came back as a flag.
    DWORD value = 0;
    int len = sizeof value;
    if (::getsockopt(static_cast<SOCKET>(s), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&value), &len) != 0)
        return -1;
    return value != 0 ? 1 : 0;
}

}  // namespace orbtest
