// The shared file buffer: the record area at its bottom, the node cache above it.
//
// The shared file buffer ("Kelp Filbuf", 32,767 bytes) is allocated at start-up. Its lower part,
// the record area, is where loaders read and assemble whole records. Above the record area lie
// the cache slots of the node cache, which keeps the large first blocks of B-tree nodes:
//
//   slot i starts at 32,767 - 1,038 * (i + 1) and holds
//     0   8  record reference of the block (record number 0 = empty)
//     8   4  reserved
//     12  1  age (the slot count when used; lowered while victims are sought)
//     13  1  flags: 0x01 dirty (newer than the file), 0x02 pinned (not to be reused)
//     14  1024 data, of which the first 1,019 bytes are the block's data
//
// The slot count is (32,767 - record area size) / 1,038: 24 with the initial 7,024 bytes.
// The node cache is off in multi-user mode: lookups miss and nothing is inserted or pinned.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/value.h"

namespace kelp {

constexpr size_t kFileBufferSize = 32767;
constexpr size_t kSlotSize = 1038;
constexpr size_t kSlotHeaderSize = 14;
constexpr size_t kInitialRecordArea = 7024;
constexpr uint8_t SLOT_DIRTY = 0x01;
constexpr uint8_t SLOT_PINNED = 0x02;

// Allocates the shared file buffer and the block buffer ("Kelp Blkbuf") once; true when both exist.
bool file_buffers_start();
// Frees both (shutdown).
void file_buffers_release();
// The 1,024-byte block buffer in which every block or header is assembled before it is written.
uint8_t* block_buffer();

// ---- the record area ---------------------------------------------------------------
uint8_t* record_area();
size_t record_area_size();
// Grows the record area to n + 1,024 bytes when n exceeds its size (dirty slots are written back
// first); never shrinks. An area that would not fit in the shared file buffer is not grown.
void grow_record_area(size_t n);
// The largest record the record area can be grown to hold.
constexpr size_t kMaxRecordArea = kFileBufferSize - 1024;

// A buffer for a record of n bytes: the record area (grown as needed) when the record fits
// there, otherwise a zeroed block of its own ("Kelp Recbuf"). Release it with
// release_record_buffer, which frees only a block of its own.
struct RecordBuffer {
    uint8_t* data = nullptr;
    size_t size = 0;
    bool own = false;
};
RecordBuffer take_record_buffer(size_t n);
void release_record_buffer(RecordBuffer& buffer);

// ---- the node cache ------------------------------------------------------------------
int node_slot_count();
// The slot whose reference names (file, record) of ref, or none; a hit takes the slot count as
// its age and, when asked, is marked dirty. Misses always in multi-user mode.
uint8_t* node_cache_lookup(const Value* ref, bool mark_dirty);
// Puts 1,019 data bytes for ref into the topmost empty slot, or else into the victim the age
// scan chooses (writing it back first when dirty). None when every slot is pinned, there are no
// slots, or in multi-user mode.
uint8_t* node_cache_insert(const uint8_t* data, const Value* ref, bool dirty);
// The record writer's use: a cached node takes the new data (n bytes, the rest of its 1,019
// zeroed) and becomes dirty; true when it was cached, so that nothing is written to the file.
bool node_cache_update(const Value* ref, const uint8_t* data, size_t n);
// After a miss: the data goes in as a clean slot (the writer writes it to the file).
void node_cache_offer(const Value* ref, const uint8_t* data, size_t n);
// Empties the slot of (file, record), dirty or not (the block was freed).
void node_cache_forget(uint16_t file, uint32_t record);
// Empties every slot of the file without writing anything (its contents were discarded).
void node_cache_forget_file(uint16_t file);
// Sets or clears the pinned bit of the slot whose data p points into; other pointers are ignored.
void node_cache_pin(const void* p, bool pinned);
// Writes back the first dirty slot from the top down; true when one was written.
bool node_cache_write_back_one();
// Writes back every dirty slot (of one file, or of all when file is 0).
void node_cache_write_back_all(uint16_t file = 0);
// Writes back every dirty slot, then zeroes the whole shared file buffer.
void node_cache_write_back_all_and_clear();

// For tests: the header bytes of slot i.
const uint8_t* node_slot_header(int i);

}  // namespace kelp
