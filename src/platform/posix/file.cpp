// Files over POSIX descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/posix/posix.h"

namespace orbnet::platform {

File file_open_read(const char* path) {
    int f;
    do {
        f = sys.open(path, O_RDONLY | O_CLOEXEC, 0);
    } while (f < 0 && errno == EINTR);
    return f < 0 ? kNoFile : f;
}

File file_create_beside(const char* target, char* temp_path, std::size_t capacity) {
    // target + ".<pid>.<n>.tmp", created exclusively with mode 0666 so the
    // kernel applies the process's umask as for any new file (reading the
    // umask would mean changing it, which races with other threads).
    std::size_t len = std::strlen(target);
    timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    unsigned long n = static_cast<unsigned long>(now.tv_nsec);
    for (int attempt = 0; attempt < 16; ++attempt, n = n * 2654435761u + 1) {
        int written = std::snprintf(temp_path, capacity, "%s.%ld.%lx.tmp", target,
                                    static_cast<long>(::getpid()), n & 0xFFFFFFFFu);
        if (written < 0 || static_cast<std::size_t>(written) >= capacity || static_cast<std::size_t>(written) <= len)
            return kNoFile;
        int f = sys.open(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (f >= 0) return f;
        if (errno != EEXIST && errno != EINTR) return kNoFile;
    }
    return kNoFile;
}

bool file_size(File f, std::uint64_t* size) {
    struct stat st;
    if (sys.fstat(static_cast<int>(f), &st) != 0) return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool file_read(File f, void* buffer, std::uint32_t size, std::uint32_t* done) {
    ssize_t n;
    do {
        n = sys.read(static_cast<int>(f), buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return false;
    *done = static_cast<std::uint32_t>(n);
    return true;
}

bool file_write(File f, const void* data, std::uint32_t size) {
    // One request from the caller's side: a short count from the kernel is
    // completed here, so success means the whole chunk was written.
    const char* p = static_cast<const char*>(data);
    std::uint32_t left = size;
    while (left > 0) {
        ssize_t n = sys.write(static_cast<int>(f), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::uint32_t>(n);
    }
    return true;
}

bool file_flush(File f) { return sys.fsync(static_cast<int>(f)) == 0; }

void file_close(File f) { sys.close(static_cast<int>(f)); }

bool file_replace(const char* from, const char* to) { return sys.rename(from, to) == 0; }

void file_remove(const char* path) { sys.unlink(path); }

}  // namespace orbnet::platform
