// Files over the Windows file interface.
#include <atomic>
#include <cstdio>

#include "platform/win/calls.h"

namespace orbnet::platform {
namespace {

HANDLE handle_of(File f) { return reinterpret_cast<HANDLE>(f); }
File file_of(HANDLE h) { return h == INVALID_HANDLE_VALUE ? kNoFile : reinterpret_cast<File>(h); }

// Distinct per call within the process; the process id and the clock keep
// other processes (and earlier runs) off the same names.
std::uint32_t next_suffix() {
    static std::atomic<std::uint32_t> counter{0};
    const std::uint32_t n = counter.fetch_add(1, std::memory_order_relaxed);
    return (::GetCurrentProcessId() * 2654435761u) ^ (::GetTickCount() << 8) ^ (n * 40503u);
}

}  // namespace

File file_open_read(const char* path) {
    return file_of(sys.CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr));
}

File file_create_beside(const char* target, char* temp_path, std::size_t capacity) {
    // target + "." + 8 hex digits; CREATE_NEW never takes over a name that
    // another writer holds, so a name in use just means another try.
    const std::size_t len = std::strlen(target);
    const std::size_t suffix = 1 + 8;
    if (len + suffix + 1 > capacity) return kNoFile;
    std::memcpy(temp_path, target, len);
    for (int attempt = 0; attempt < 64; ++attempt) {
        std::snprintf(temp_path + len, suffix + 1, ".%08lx", static_cast<unsigned long>(next_suffix()));
        HANDLE h = sys.CreateFileA(temp_path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE) return file_of(h);
        const DWORD err = sys.GetLastError();
        if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
    }
    temp_path[len] = '\0';
    return kNoFile;
}

bool file_size(File f, std::uint64_t* size) {
    DWORD high = 0;
    const DWORD low = sys.GetFileSize(handle_of(f), &high);
    if (low == INVALID_FILE_SIZE && sys.GetLastError() != NO_ERROR) return false;
    *size = (static_cast<std::uint64_t>(high) << 32) | low;
    return true;
}

bool file_read(File f, void* buffer, std::uint32_t size, std::uint32_t* done) {
    DWORD n = 0;
    if (!sys.ReadFile(handle_of(f), buffer, size, &n, nullptr)) return false;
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
        if (!sys.WriteFile(handle_of(f), p, left, &n, nullptr) || n == 0) return false;
        p += n;
        left -= n;
    }
    return true;
}

bool file_flush(File f) { return sys.FlushFileBuffers(handle_of(f)) != 0; }

void file_close(File f) { sys.CloseHandle(handle_of(f)); }

bool file_replace(const char* from, const char* to) {
    return sys.MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void file_remove(const char* path) { sys.DeleteFileA(path); }

}  // namespace orbnet::platform
