// Blocks in files: the file holds exactly the block's bytes, nothing else.
//
// A save writes the block into a new file beside the target and puts it in
// the target's place only once every chunk is written and flushed, so a save
// that fails leaves whatever file was there (the platform's file_save_begin
// says when it must write the target itself instead). A load hands out only
// a whole, well-formed block whose size field is the file's length.
#include <cstring>

#include "platform/file.h"
#include "platform/guarded.h"
#include "propblock/heap.h"
#include "propblock/propblock.h"

namespace orbnet {
namespace {

constexpr std::uint32_t kChunk = 32768;  // bytes per file_write, which completes short writes

// save, the platform's record of what the save has made so far, lives
// outside the guarded body, so that after a fault it is still undone.
int save_body(const char* path, const PropBlock* block, platform::FileSave& save) {
    if (!path || !*path || !block) return 0;
    const std::uint32_t size = PropBlockSize(block);
    // Only what the loader takes back is written: a file this module made
    // always loads. This refuses a size field of 0 too.
    if (!PropBlockWellFormed(block, size)) return 0;
    if (std::strlen(path) >= platform::kSavePathBytes) return 0;

    if (!platform::file_save_begin(path, &save)) return 0;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(block);
    for (std::uint32_t done = 0; done < size;) {
        const std::uint32_t chunk = size - done < kChunk ? size - done : kChunk;
        if (!platform::file_write(save.file, data + done, chunk)) return 0;
        done += chunk;
    }
    return platform::file_save_commit(&save) ? 1 : 0;
}

// Reads length bytes. A regular file normally comes in one read call; a
// short count is completed, and a call that brings nothing ends the read.
bool read_all(platform::File file, unsigned char* buffer, std::uint64_t length) {
    std::uint64_t got = 0;
    while (got < length) {
        std::uint32_t done = 0;
        if (!platform::file_read(file, buffer + got, static_cast<std::uint32_t>(length - got), &done) || done == 0)
            return false;
        got += done;
    }
    return true;
}

// What a load holds so far; outside the guarded body, so that after a fault
// the file is still closed and the buffer released. buffer is null once it
// has been handed out.
struct LoadState {
    volatile platform::File file = platform::kNoFile;
    unsigned char* volatile buffer = nullptr;
};

int load_body(const char* path, PropBlock** block_out, LoadState& st) {
    if (!path || !*path || !block_out) return 0;
    st.file = platform::file_open_read(path);
    if (st.file == platform::kNoFile) return 0;
    std::uint64_t length = 0;
    if (!platform::file_size(st.file, &length)) return 0;
    // Shorter than the empty block, or longer than a size field can say:
    // no block, and nothing worth allocating for.
    if (length < kPropEmptyBlockBytes || length > kPropMaxBlockBytes) return 0;
    st.buffer = static_cast<unsigned char*>(prop_heap_alloc(static_cast<std::size_t>(length)));
    if (!st.buffer) return 0;
    if (!read_all(st.file, st.buffer, length)) return 0;
    PropBlock* block = reinterpret_cast<PropBlock*>(st.buffer);
    if (PropBlockSize(block) != length || !PropBlockWellFormed(block, static_cast<std::size_t>(length))) return 0;
    // Both stores volatile, in this order: should the caller's pointer
    // fault, the buffer is still ours to release.
    *static_cast<PropBlock* volatile*>(block_out) = block;
    st.buffer = nullptr;
    return 1;
}

}  // namespace

int PropBlockSave(const char* path, PropBlock* block, int free_block) {
    platform::FileSave save;
    const int result = platform::guarded<int>(0, [&] { return save_body(path, block, save); });
    platform::file_save_abandon(&save);
    // Handed over with the call: released whatever happened.
    if (block && free_block) prop_heap_free(block);
    return result;
}

int PropBlockLoad(const char* path, PropBlock** block_out) {
    LoadState st;
    const int result = platform::guarded<int>(0, [&] { return load_body(path, block_out, st); });
    if (st.file != platform::kNoFile) platform::file_close(st.file);
    if (st.buffer) prop_heap_free(st.buffer);
    return result;
}

}  // namespace orbnet
