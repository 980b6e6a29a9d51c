// File storage, a part of the platform layer of its own: the property
// block module saves and loads blocks through it, and no export does, so
// it is linked only where blocks are stored (orbnet_platform_files), never
// into the shared library or the DLLs. Its system calls go through a table
// of their own (posix/file_calls.h, win/file_calls.h), which the tests fault
// as they fault the socket calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbnet::platform {

using File = std::intptr_t;
inline constexpr File kNoFile = -1;

// Opens an existing regular file for reading, without waiting on a FIFO or
// a device (those are refused, as is anything that is not a disk file);
// others may read, write, rename or remove it meanwhile.
File file_open_read(const char* path);
bool file_size(File f, std::uint64_t* size);
// One read call (made again only when a signal interrupted it); *done
// receives the count it reported, which may be short.
bool file_read(File f, void* buffer, std::uint32_t size, std::uint32_t* done);
// Writes all size bytes, with as many write calls as the system's short
// counts take; false when one of them fails or writes nothing.
bool file_write(File f, const void* data, std::uint32_t size);
void file_close(File f);

// Saving a whole file in one step: file_save_begin opens file for the new
// content, file_write fills it, file_save_commit puts it in the target's
// place; file_save_abandon undoes whatever a save that did not commit made.
// Normally file is a new file beside the target under a short unique name,
// given the target's rights, that replaces the target at the commit. Where
// the directory takes no new file but the target exists and may be
// written, file is the target itself, truncated (direct): a write that
// fails then leaves it short. A path that is a symbolic link saves into
// the file it resolves to; a target that is not a regular file is refused.
inline constexpr std::size_t kSavePathBytes = 4096;
struct FileSave {
    File file = kNoFile;
    bool direct = false;  // file is the target itself
    bool made = false;    // a file this save created, removed unless committed
    bool replaces = false;         // the target exists and the new file replaces it
    std::uint32_t attributes = 0;  // the target's, where the platform keeps some
    char target[kSavePathBytes] = {};  // the file that takes the new content
    char made_path[kSavePathBytes] = {};
};
bool file_save_begin(const char* path, FileSave* save);
bool file_save_commit(FileSave* save);
void file_save_abandon(FileSave* save);

}  // namespace orbnet::platform
