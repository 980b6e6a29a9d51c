// Files over the Windows file interface.
#include <cstdlib>
#include <cstring>

#include "platform/file.h"
#include "platform/memory.h"
#include "platform/win/file_calls.h"

namespace orbnet::platform {
namespace {

HANDLE handle_of(File f) { return reinterpret_cast<HANDLE>(f); }
File file_of(HANDLE h) { return h == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<File>(h); }

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Anyone holding the target open, a load or a virus scanner looking at it
// for a moment, can make a replacing move fail for that moment, with a
// sharing violation or access denied (wine refuses so whatever the
// holder's sharing).
constexpr int kMoveAttempts = 5;
constexpr DWORD kMoveRetryMs = 50;
// GetTempFileNameA adds a separator and "orbXXXX.tmp" to the directory.
constexpr std::size_t kTempNameRoom = 14;
constexpr SECURITY_INFORMATION kOwnerGroupDacl =
    OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;

bool copy_text(char* out, const char* text) {
    const std::size_t n = std::strlen(text);
    if (n + 1 > kSavePathBytes) return false;
    std::memcpy(out, text, n + 1);
    return true;
}

// What the target is: absent (exists false), a disk file (true), or
// something a save must not touch (false returned): a directory, a device
// such as NUL, CON or COM1, a pipe. Opened for no access at all, which
// neither waits nor conflicts with anyone's sharing.
bool look_at_target(const char* path, bool* exists, DWORD* attributes) {
    *exists = false;
    const DWORD attrs = files.GetFileAttributesA(path);
    if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
    HANDLE h = files.CreateFileA(path, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD err = files.GetLastError();
        return err == ERROR_FILE_NOT_FOUND;
    }
    const DWORD type = files.GetFileType(h);
    files.CloseHandle(h);
    if (type != FILE_TYPE_DISK || attrs == INVALID_FILE_ATTRIBUTES) return false;
    *exists = true;
    *attributes = attrs;
    return true;
}

// Writes the target itself: for a directory that takes no new file, or a
// directory too long for a temporary name. An existing target is
// truncated, keeping its security and attributes; a new one is ours and is
// removed should the save fail.
bool begin_direct(FileSave* save, bool exists) {
    HANDLE h = files.CreateFileA(save->target, GENERIC_WRITE, 0, nullptr, exists ? TRUNCATE_EXISTING : CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    save->file = file_of(h);
    save->direct = true;
    if (exists) return files.GetFileType(h) == FILE_TYPE_DISK;
    save->made = copy_text(save->made_path, save->target);
    return save->made;
}

// The target's owner, group and access list onto the new file. The owner
// and group only where this process may set them; the access list always,
// or the save fails: the new file must be no more open than the old one.
// A file system that keeps no security has nothing to copy.
bool copy_security(const char* from, const char* to) {
    DWORD need = 0;
    files.GetFileSecurityA(from, kOwnerGroupDacl, nullptr, 0, &need);
    if (need == 0) {
        const DWORD err = files.GetLastError();
        return err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION;
    }
    void* sd = memory.malloc(need);
    if (!sd) return false;
    bool ok = files.GetFileSecurityA(from, kOwnerGroupDacl, sd, need, &need) &&
              (files.SetFileSecurityA(to, kOwnerGroupDacl, sd) || files.SetFileSecurityA(to, DACL_SECURITY_INFORMATION, sd));
    memory.free(sd);
    return ok;
}

// Moves the new file over the target, again a few times while someone
// holds the target open. MOVEFILE_WRITE_THROUGH makes the move return
// only once it is on the disk (Microsoft's documentation of MoveFileEx;
// wine shows nothing of it), as the directory's fsync does on POSIX.
bool move_over(const char* from, const char* to) {
    for (int attempt = 1;; ++attempt) {
        if (files.MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD err = files.GetLastError();
        if ((err != ERROR_SHARING_VIOLATION && err != ERROR_ACCESS_DENIED) || attempt == kMoveAttempts) return false;
        files.SleepEx(kMoveRetryMs, FALSE);
    }
}

}  // namespace

File file_open_read(const char* path) {
    // Every sharing allowed, so a load never keeps anyone else out. While
    // it reads, a save's move over the file is refused and tried again.
    HANDLE h = files.CreateFileA(path, GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return kNoFile;
    if (files.GetFileType(h) != FILE_TYPE_DISK) {
        files.CloseHandle(h);
        return kNoFile;
    }
    return file_of(h);
}

bool file_save_begin(const char* path, FileSave* save) {
    // Windows has no symbolic links that a plain path to a file would need
    // resolving for: the target is the path.
    if (!copy_text(save->target, path)) return false;
    bool exists = false;
    DWORD attributes = 0;
    if (!look_at_target(save->target, &exists, &attributes)) return false;
    save->attributes = attributes;
    save->replaces = exists;

    // The new file's directory: the target's, "." for a bare name.
    char dir[kSavePathBytes];
    const char* cut = nullptr;
    for (const char* p = save->target; *p; ++p)
        if (*p == '\\' || *p == '/' || (*p == ':' && p == save->target + 1)) cut = p;
    if (cut) {
        const std::size_t n = static_cast<std::size_t>(cut - save->target) + 1;
        std::memcpy(dir, save->target, n);
        dir[n] = '\0';
    } else {
        std::memcpy(dir, ".", 2);
    }
    if (std::strlen(dir) + kTempNameRoom > MAX_PATH) return begin_direct(save, exists);
    // Makes the file under a short name of its own, unique in the directory.
    if (!files.GetTempFileNameA(dir, "orb", 0, save->made_path)) {
        if (files.GetLastError() == ERROR_ACCESS_DENIED && exists) return begin_direct(save, true);
        return false;
    }
    save->made = true;
    // The target's security before any byte goes in, so the new content is
    // never more open than the old. What the target's access list denies
    // this process, a create-always over the target would be denied too.
    if (exists && !copy_security(save->target, save->made_path)) return false;
    HANDLE h = files.CreateFileA(save->made_path, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    save->file = file_of(h);
    return true;
}

bool file_save_commit(FileSave* save) {
    const bool flushed = files.FlushFileBuffers(handle_of(save->file)) != 0;
    files.CloseHandle(handle_of(save->file));
    save->file = kNoFile;
    if (!flushed) return false;
    if (!save->direct) {
        if (save->replaces) {
            // What a create-always over the target keeps: hidden and system
            // (archive is set, as on every write).
            const DWORD kept = save->attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
            if (!files.SetFileAttributesA(save->made_path, kept | FILE_ATTRIBUTE_ARCHIVE)) return false;
        }
        // A target still held after the last try fails the save, its old
        // content untouched: writing it in place instead would change a
        // reader's file under it, and a write that failed there (the
        // reader's byte-range lock, a full disk) would leave no whole copy.
        if (!move_over(save->made_path, save->target)) return false;
    }
    save->made = false;
    return true;
}

void file_save_abandon(FileSave* save) {
    if (save->file != kNoFile) files.CloseHandle(handle_of(save->file));
    save->file = kNoFile;
    if (save->made) {
        // A hidden or system file is removed like any other; a read-only
        // one would not be, and this save never makes one.
        files.DeleteFileA(save->made_path);
    }
    save->made = false;
}

bool file_size(File f, std::uint64_t* size) {
    DWORD high = 0;
    const DWORD low = files.GetFileSize(handle_of(f), &high);
    if (low == INVALID_FILE_SIZE && files.GetLastError() != NO_ERROR) return false;
    *size = (static_cast<std::uint64_t>(high) << 32) | low;
    return true;
}

bool file_read(File f, void* buffer, std::uint32_t size, std::uint32_t* done) {
    DWORD n = 0;
    if (!files.ReadFile(handle_of(f), buffer, size, &n, nullptr)) return false;
    *done = n;
    return true;
}

bool file_write(File f, const void* data, std::uint32_t size) {
    // One request from the caller's side: a short count is completed here,
    // so success means the whole chunk was written.
    const char* p = static_cast<const char*>(data);
    std::uint32_t left = size;
    while (left > 0) {
        DWORD n = 0;
        if (!files.WriteFile(handle_of(f), p, left, &n, nullptr) || n == 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

void file_close(File f) { files.CloseHandle(handle_of(f)); }

}  // namespace orbnet::platform
