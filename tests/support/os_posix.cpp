// The POSIX side of the test support: descriptor counts and faulting pages.
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "support/support.h"

namespace orbtest {

int open_handle_count() {
    int count = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    while (dirent* e = ::readdir(dir)) {
        if (e->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count - 1;  // the directory's own descriptor
}

bool under_wine() { return false; }

int nodelay_of(platform::Socket s) {
    int value = -1;
    socklen_t len = sizeof value;
    if (::getsockopt(static_cast<int>(s), IPPROTO_TCP, TCP_NODELAY, &value, &len) != 0) return -1;
    return value != 0 ? 1 : 0;
}

void* unmapped_page() {
    // A page released after use would do, but the next small mapping of
    // anyone in the process (the resolver, a sanitizer) lands in the hole
    // it leaves, and the "bad" pointer then writes into live memory. Low
    // addresses above the kernel's floor are never handed out unasked: take
    // the first free page there, checked free (msync fails on no mapping).
    static void* page = [] {
        const long size = ::sysconf(_SC_PAGESIZE);
        for (std::uintptr_t at = 0x10000; at < 0x1000000; at += static_cast<std::uintptr_t>(size)) {
            void* p = reinterpret_cast<void*>(at);
            if (::msync(p, static_cast<std::size_t>(size), MS_ASYNC) != 0 && errno == ENOMEM) return p;
        }
        return static_cast<void*>(nullptr);
    }();
    return page;
}

void* noaccess_page() {
    // Kept for the life of the test program: a fault target, never freed.
    static void* page = ::mmap(nullptr, ::sysconf(_SC_PAGESIZE), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page;
}

}  // namespace orbtest
