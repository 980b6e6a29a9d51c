// Files over POSIX descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/posix.h"

namespace orbnet::platform {

File file_open_read(const char* path) {
    int f;
    do {
        f = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (f < 0 && errno == EINTR);
    return f < 0 ? kNoFile : f;
}

File file_create_beside(const char* target, char* temp_path, std::size_t capacity) {
    // target + ".XXXXXX": mkstemp picks a name no other writer holds.
    static const char kSuffix[] = ".XXXXXX";
    std::size_t len = std::strlen(target);
    if (len + sizeof kSuffix > capacity) return kNoFile;
    std::memcpy(temp_path, target, len);
    std::memcpy(temp_path + len, kSuffix, sizeof kSuffix);
    int f = ::mkstemp(temp_path);
    if (f < 0) return kNoFile;
    ::fcntl(f, F_SETFD, FD_CLOEXEC);
    // mkstemp makes the file private (0600); give it the mode a plain
    // create would have given the file it replaces.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(f, 0666 & ~mask);
    return f;
}

bool file_size(File f, std::uint64_t* size) {
    struct stat st;
    if (::fstat(static_cast<int>(f), &st) != 0) return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool file_read(File f, void* buffer, std::uint32_t size, std::uint32_t* done) {
    ssize_t n;
    do {
        n = ::read(static_cast<int>(f), buffer, size);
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
        ssize_t n = ::write(static_cast<int>(f), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::uint32_t>(n);
    }
    return true;
}

bool file_flush(File f) { return ::fsync(static_cast<int>(f)) == 0; }

void file_close(File f) { ::close(static_cast<int>(f)); }

bool file_replace(const char* from, const char* to) { return ::rename(from, to) == 0; }

void file_remove(const char* path) { ::unlink(path); }

}  // namespace orbnet::platform
