// The POSIX side of the test support: descriptor counts and faulting pages.
#include <dirent.h>
#include <sys/mman.h>
#include <unistd.h>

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

void* unmapped_page() {
    long size = ::sysconf(_SC_PAGESIZE);
    void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ::munmap(p, size);
    return p;
}

void* noaccess_page() {
    // Kept for the life of the test program: a fault target, never freed.
    static void* page = ::mmap(nullptr, ::sysconf(_SC_PAGESIZE), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return page;
}

}  // namespace orbtest
