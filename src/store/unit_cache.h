// A cache of the bytes of open record files, in front of the system's reads.
//
// The record layer reads and writes a record file a few bytes at a time (a block header, a
// 64-byte unit, a 1,024-byte large block), and nearly every read asks for units that this
// process has just written, or that lie beside the units it read just before. The cache holds
// pages of 8 KB of the record files' handles: a read whose units are held is answered from
// memory, and a read that misses loads the page it lies in once, so that the reads after it
// make no system call either.
//
// It never holds a byte the file does not. Writes go to the file at once as before; a write
// through the record file's own handle puts its bytes into the page only after the file took
// them (unit_cache_store), and every change through any handle of the file layer (a block or a
// line written, the length set; whatever the outcome) first drops the units it touched in every
// cached handle of the same file (same device and inode), so a failed or partial write, a write
// through the file library and a cut file are read from the file again. Closing a handle drops
// its pages. Outside multi-user mode no other program changes the files while they are open. In
// multi-user mode others do, but only under the file lock, and each of them moves the change
// counter of the file's journal when it commits: the record layer asks the cache only while it
// holds the lock, and drops the file's pages whenever it finds the counter moved
// (record_pages.h).
//
// Its pages are plain memory outside the tagged allocator: they are no object's memory, and
// counting them would change the estimate of free memory that decides when a flush runs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelp {

struct OpenFile;

constexpr uint32_t kCachePageBytes = 8192;

// Caches the handle's pages from now on.
void unit_cache_attach(OpenFile* f);
// Copies n bytes at offset into out from the cache, loading the page they lie in when they are
// not held; false when the cache cannot give them (not cached, across a page, past the end of
// the file, a failed load): the caller then reads from the file as without the cache.
bool unit_cache_read(OpenFile* f, uint64_t offset, size_t n, uint8_t* out);
// The file took these bytes through f: whole units of them are held from now on.
void unit_cache_store(OpenFile* f, uint64_t offset, const uint8_t* data, size_t n);
// Something may have changed n bytes at offset (to the end of the file for UINT64_MAX) through
// handle f: those units are dropped from every cached handle of the same file.
void unit_cache_file_changed(const OpenFile* f, uint64_t offset, uint64_t n);
// The handle is closing: its pages go.
void unit_cache_file_closed(const OpenFile* f);

// For tests: reads answered from memory and pages loaded since the start.
struct UnitCacheCounts {
    uint64_t served = 0;
    uint64_t loads = 0;
};
const UnitCacheCounts& unit_cache_counts();

}  // namespace kelp
