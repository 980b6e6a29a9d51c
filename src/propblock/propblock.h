// Property blocks: a flat, self-describing run of bytes.
//
//   block:  id, tag, size, count (4 bytes each, little-endian), then items
//   item:   id, size (4 bytes each, little-endian), then size data bytes
//
// A block ends with the terminator item (id 0, size 4, four zero bytes), so
// the smallest block is 28 bytes; count includes the terminator. Items sit
// at any byte position, so every field is read and written byte-wise.
//
// Block memory comes from the module's heap (heap.h) and a finished block
// is released with prop_heap_free. Internal to the library: nothing here
// is exported.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orbnet {

struct PropBlock;   // the bytes of a block, from its header on
struct PropItem;    // the bytes of an item, from its id on
struct PropWriter;  // building state, from create to finish

// ---- Layout -----------------------------------------------------------------
// Where each field lies: the header's from the block's start, the item's
// from the item's start.
inline constexpr std::uint32_t kPropBlockIdAt = 0;
inline constexpr std::uint32_t kPropBlockTagAt = 4;
inline constexpr std::uint32_t kPropBlockSizeAt = 8;
inline constexpr std::uint32_t kPropBlockCountAt = 12;
inline constexpr std::uint32_t kPropItemIdAt = 0;
inline constexpr std::uint32_t kPropItemSizeAt = 4;

inline constexpr std::uint32_t kPropHeaderBytes = 16;
inline constexpr std::uint32_t kPropItemHeaderBytes = 8;
inline constexpr std::uint32_t kPropTerminatorBytes = kPropItemHeaderBytes + 4;  // 12
inline constexpr std::uint32_t kPropEmptyBlockBytes = kPropHeaderBytes + kPropTerminatorBytes;  // 28
// The largest block: what the 32-bit size field can state.
inline constexpr std::uint64_t kPropMaxBlockBytes = 0xFFFFFFFFu;

// ---- Fields -----------------------------------------------------------------
std::uint32_t PropBlockId(const PropBlock* block);
std::uint32_t PropBlockTag(const PropBlock* block);
std::uint32_t PropBlockSize(const PropBlock* block);
std::uint32_t PropBlockCount(const PropBlock* block);
std::uint32_t PropItemId(const PropItem* item);
std::uint32_t PropItemSize(const PropItem* item);
const unsigned char* PropItemData(const PropItem* item);

// ---- Writer -----------------------------------------------------------------
// reserve 0: growable, the buffer enlarged to fit each item. Otherwise the
// capacity is fixed at reserve + 32 bytes and an item that does not fit
// makes the writer fail: PropWriterFinish then returns null.
PropWriter* PropWriterCreate(std::uint32_t id, std::uint32_t tag, unsigned reserve);
// Over a caller's buffer that must hold header, items and terminator; never
// growable. Null for a null buffer.
PropWriter* PropWriterCreateIn(std::uint32_t id, std::uint32_t tag, void* buffer);
// Appends an item; with free_data the data (module heap) is released
// whether or not the item fitted. A null writer or data does nothing.
void PropWriterAdd(PropWriter* writer, std::uint32_t id, const void* data, unsigned size, int free_data);
void PropWriterAddInt(PropWriter* writer, std::uint32_t id, std::int32_t value);
void PropWriterAddString(PropWriter* writer, std::uint32_t id, const char* text, int free_text);
// Appends the items of a finished block (those before its end item); with
// free_block the block is released afterwards. A block whose size field is
// below 28, or whose items reach no end item inside it, adds nothing; a
// null writer or block does nothing.
void PropWriterAppend(PropWriter* writer, const PropBlock* block, int free_block);
// Adds the terminator, sets the size, stores size - 28 in *payload_out
// when given, releases the writer and returns the block; null for a null
// writer or one that failed (the writer and a buffer of its own are
// released; a caller's buffer stays the caller's).
PropBlock* PropWriterFinish(PropWriter* writer, unsigned* payload_out);

// ---- Reader -----------------------------------------------------------------
PropItem* PropBlockFirst(PropBlock* block);
PropItem* PropItemNext(PropItem* item);
PropItem* PropBlockFind(PropBlock* block, std::uint32_t id);
PropItem* PropItemFindNext(PropItem* item, std::uint32_t id);
int PropStringItemSize(const char* text);

// True when length bytes hold a whole block: a size field of at least 28
// and at most length, and items that each lie inside that size up to a
// terminator that does too. Reading such a block never leaves it.
bool PropBlockWellFormed(const void* bytes, std::size_t length);

// The offset of the block's end (its first item with id 0) when that item
// and every item before it lie wholly inside the first size bytes; false
// otherwise. Reads nothing at or beyond size bytes from the block start.
// items, when given, receives the number of items before the end.
bool PropBlockEndOffset(const void* bytes, std::uint64_t size, std::uint64_t* offset,
                        std::uint32_t* items = nullptr);

// ---- Editing ----------------------------------------------------------------
// An edit works only on a block whose size field is at least 28 and whose
// items reach an item with id 0 (its end) inside that size; it reads and
// writes nothing beyond the size. Inserted and merged items go in at the
// end, the bytes from there to the size moving behind them.
//
// A standalone item: 8 + size bytes of its own, from the module heap.
PropItem* PropItemCreate(std::uint32_t id, const void* data, unsigned size, int free_data);
// 1 when the item went in before the end, else 0; *block follows the block
// when it moves. With free_item the item is released either way.
int PropBlockInsert(PropBlock** block, PropItem* item, int free_item);
// Appends the items of other (those before its end item, which must lie
// inside its size field of at least 28) and returns the block's location,
// also in *block; unchanged when nothing was merged.
// With free_other, other is released once merged (never when it is the
// block itself).
PropBlock* PropBlockMerge(PropBlock** block, const PropBlock* other, int free_other);
// Removes the first item with id, or all of them; the end item is never
// removed. 0 for a block without items or that cannot be edited, else 1.
// The block stays where it is, its memory at the old size.
int PropBlockRemove(PropBlock* block, std::uint32_t id, int all);

// ---- Files ------------------------------------------------------------------
// Writes the block to a new file beside path, with the rights of the file
// it replaces, and replaces path with it only when every write succeeded; a
// failed save leaves any old file as it was, and a save stopped dead at any
// point (a crash, a killed process) leaves the old file or the new one
// whole at path. A save that returned 1 has the new file flushed and in
// path's place on the disk, so a power cut keeps it: on POSIX the move's
// directory is synced after it (a directory that cannot be opened or
// synced leaves the result 1: the move is done and cannot be taken back),
// on Windows the move is made with MOVEFILE_WRITE_THROUGH, whose promise
// rests on Microsoft's documentation. Where path's directory takes no new
// file, an existing path is written directly (a failed or stopped write
// then leaves it short, and only the file is flushed). A symbolic link at path saves into the file it leads
// to; a path that is not a regular file is refused. Only a well-formed
// block is written (a size field of 0 is refused). With free_block the
// block is released whatever happened.
int PropBlockSave(const char* path, PropBlock* block, int free_block);
// Loads a whole file as a block; only a well-formed block whose size field
// equals the file's length is handed out. *block_out is written only on
// success; the block is then the caller's.
int PropBlockLoad(const char* path, PropBlock** block_out);

}  // namespace orbnet
