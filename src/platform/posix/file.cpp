// Files over POSIX descriptors.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/file.h"
#include "platform/posix/file_calls.h"

namespace orbnet::platform {
namespace {

// Links followed from the path before giving up, as the kernel's own limit.
constexpr int kMaxLinks = 40;

int open_retrying(const char* path, int flags, mode_t mode) {
    int f;
    do {
        f = files.open(path, flags, mode);
    } while (f < 0 && errno == EINTR);
    return f;
}

bool copy_into(char* out, std::size_t capacity, const char* a, std::size_t a_len, const char* b) {
    const std::size_t b_len = std::strlen(b);
    if (a_len + b_len + 1 > capacity) return false;
    std::memmove(out, a, a_len);
    std::memcpy(out + a_len, b, b_len + 1);
    return true;
}

// Length of the directory part of path, its last slash included (0: none).
std::size_t directory_length(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? static_cast<std::size_t>(slash - path) + 1 : 0;
}

// Follows symbolic links at the end of path into out, so the save goes to
// the file they lead to and the links stay. Links inside the directory part
// need no resolving: the new file is made and renamed in the same
// directory, whichever way it is reached. A path that does not exist (or a
// link that leads nowhere) resolves to itself.
bool resolve_links(const char* path, char* out) {
    if (!copy_into(out, kSavePathBytes, "", 0, path)) return false;
    char link[kSavePathBytes];
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        const ssize_t n = files.readlink(out, link, sizeof link - 1);
        if (n < 0) return errno == EINVAL || errno == ENOENT;  // not a link, or nothing there
        link[n] = '\0';
        const std::size_t dir = link[0] == '/' ? 0 : directory_length(out);
        if (!copy_into(out, kSavePathBytes, out, dir, link)) return false;
    }
    errno = ELOOP;
    return false;
}

// A short name of the new file, so a target name up to the system's limit
// leaves room for it: ".orbnet-" and 8 hex digits in the target's directory.
bool temp_name(const char* target, char* out, std::uint32_t n) {
    char name[32];
    std::snprintf(name, sizeof name, ".orbnet-%08lx", static_cast<unsigned long>(n));
    return copy_into(out, kSavePathBytes, target, directory_length(target), name);
}

// The process id, the nanoseconds and a count of this process's saves.
// The id and the count are multiplied by odd numbers near 2^32 and 2^16
// divided by the golden ratio (Fibonacci hashing), which spread small
// neighbouring values over the whole word: unmultiplied they would change
// only the low bits, as the nanoseconds do, and two saves could then
// cancel each other's difference out to the same name.
std::uint32_t next_suffix() {
    static std::atomic<std::uint32_t> counter{0};
    // Without a clock the id and the count still tell saves apart, and a
    // name taken is tried again with the next.
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0) now.tv_nsec = 0;
    return (static_cast<std::uint32_t>(::getpid()) * 2654435761u) ^ static_cast<std::uint32_t>(now.tv_nsec) ^
           (counter.fetch_add(1, std::memory_order_relaxed) * 40503u);
}

// The target's owner and group where this process may set them (another
// user's file keeps at least its group when the process is in it), then its
// mode, after the owner: a change of owner clears the set-id bits.
bool give_rights(int f, const struct stat& target) {
    if (files.fchown(f, target.st_uid, target.st_gid) != 0) {
        if (errno != EPERM) return false;
        if (files.fchown(f, static_cast<uid_t>(-1), target.st_gid) != 0 && errno != EPERM) return false;
    }
    return files.fchmod(f, target.st_mode & 07777) == 0;
}

// Writes the target itself: for a directory that takes no new file, or a
// target whose directory is too long to name one in.
bool begin_direct(FileSave* save, bool exists) {
    // O_NONBLOCK: should the regular file have become a FIFO since it was
    // looked at, the open fails instead of waiting for a reader.
    const int flags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (exists ? O_TRUNC : O_CREAT | O_EXCL);
    const int f = open_retrying(save->target, flags, 0666);
    if (f < 0) return false;
    save->file = f;
    save->direct = true;
    if (!exists) {
        save->made = copy_into(save->made_path, kSavePathBytes, "", 0, save->target);
        return save->made;
    }
    struct stat st;
    return files.fstat(f, &st) == 0 && S_ISREG(st.st_mode);
}

// Makes the rename that put the new file in the target's place durable:
// the name lives in the directory, which the file's own fsync leaves
// unwritten, so a power cut could otherwise bring the old file back after
// a save that returned success. The rename has already happened and cannot
// be taken back: a directory that cannot be opened (one without read
// permission) or synced (a file system that refuses it) leaves the save's
// success as it is.
void sync_directory(const char* target) {
    char dir[kSavePathBytes];
    const std::size_t length = directory_length(target);
    if (!copy_into(dir, sizeof dir, target, length, length ? "" : ".")) return;
    const int d = open_retrying(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (d < 0) return;
    files.fsync(d);
    files.close(d);
}

}  // namespace

File file_open_read(const char* path) {
    // Without waiting for a writer to a FIFO; only a regular file is read.
    const int f = open_retrying(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (f < 0) return kNoFile;
    struct stat st;
    if (files.fstat(f, &st) != 0 || !S_ISREG(st.st_mode)) {
        files.close(f);
        return kNoFile;
    }
    return f;
}

bool file_save_begin(const char* path, FileSave* save) {
    if (!resolve_links(path, save->target)) return false;
    // Looked at without opening it: opening a FIFO or a device may wait or
    // act on the device.
    struct stat target;
    const bool exists = files.stat(save->target, &target) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists && !S_ISREG(target.st_mode)) return false;

    // The new file is private until it has the target's rights; a new
    // target gets 0666 under the umask, as any new file.
    const mode_t mode = exists ? 0600 : 0666;
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!temp_name(save->target, save->made_path, next_suffix())) return begin_direct(save, exists);
        const int f = open_retrying(save->made_path, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (f >= 0) {
            save->file = f;
            save->made = true;
            return !exists || give_rights(f, target);
        }
        if (errno == EEXIST) continue;
        // The directory takes no new file: the target may still be written.
        if ((errno == EACCES || errno == EPERM) && exists) return begin_direct(save, true);
        return false;
    }
    return false;
}

bool file_save_commit(FileSave* save) {
    const int f = static_cast<int>(save->file);
    const bool flushed = files.fsync(f) == 0;
    files.close(f);
    save->file = kNoFile;
    if (!flushed) return false;
    if (!save->direct && files.rename(save->made_path, save->target) != 0) return false;
    save->made = false;
    if (!save->direct) sync_directory(save->target);
    return true;
}

void file_save_abandon(FileSave* save) {
    if (save->file != kNoFile) files.close(static_cast<int>(save->file));
    save->file = kNoFile;
    if (save->made) files.unlink(save->made_path);
    save->made = false;
}

bool file_size(File f, std::uint64_t* size) {
    struct stat st;
    if (files.fstat(static_cast<int>(f), &st) != 0) return false;
    *size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

bool file_read(File f, void* buffer, std::uint32_t size, std::uint32_t* done) {
    ssize_t n;
    do {
        n = files.read(static_cast<int>(f), buffer, size);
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
        ssize_t n = files.write(static_cast<int>(f), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::uint32_t>(n);
    }
    return true;
}

void file_close(File f) { files.close(static_cast<int>(f)); }

}  // namespace orbnet::platform
