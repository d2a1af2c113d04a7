// Tagged far and near allocators with guard markers, one list of live blocks, statistics,
// block handles for memory links, temporary buffers and the memory check.
//
// Every block: a header before the caller's bytes (marker 'k' far / 'n' near / 'f' released,
// size, tag, list links, handle), the zero-filled data, and a trailing marker byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kelp {

// Heap bytes a block costs in the statistics: data + header, trailing marker and heap overhead.
constexpr uint32_t kBlockOverhead = 35;

void* far_alloc(size_t size, const char* tag);
void* near_alloc(size_t size, const char* tag);
void far_free(const char* caller, void* data);
void near_free(const char* caller, void* data);
// The same pair for the blocks of stack frames, which a method call makes and its return drops,
// once per call. A block dropped with far_free_for_reuse waits in a short stash of its own
// instead of the quarantine, and far_alloc_reusing takes it back for a request of its size.
// Nothing a block's life shows differs from far_alloc and far_free: the release makes all the
// checks and all the bookkeeping of far_free (the block leaves the list, the counts and bytes
// go down, its handle is released), and a block taken back is started as a new block (zeroed
// data, the head of the list, the counts, bytes and peak, no handle until one is asked for).
// Only the quarantine, which lets a second release of a block find it still released, is
// skipped: these blocks have one owner (the stack), which releases each of them once.
void* far_alloc_reusing(size_t size, const char* tag);
void far_free_for_reuse(const char* caller, void* data);
// What a frame's life leaves behind when nothing sees its blocks: far_alloc_reusing of `first`
// bytes, a handle for that block, far_alloc_reusing of `second` bytes, and both released with
// far_free_for_reuse (the second first). The stash, the counts and bytes end as they began; the
// peak, the stack watch and the handle table move as they would. False, with nothing done, when
// the two blocks would not come straight back from the top of the stash (then only the real
// blocks leave the allocator as it would be).
bool far_pass_frame_blocks(size_t first, size_t second);
char* far_strdup(const char* tag, const char* text);   // none for missing or empty text
char* near_strdup(const char* tag, const char* text);
size_t block_size(const void* data);                   // 0 for none
const char* block_tag(const void* data);
bool block_is_far(const void* data);
bool block_is_live(const void* data);

// Block handles. A memory link stores a handle, never a pointer; 0 is never issued and a
// released block's handle resolves to nothing (a generation count sits in the top bits).
uint32_t block_handle(void* data);                      // assigns one on first use
void* handle_block(uint32_t handle);                     // none when stale or invalid
// The position of a handle in the handle table (below handle_positions()), 0 for none: for
// bookkeeping kept in plain arrays beside the table (a stale handle shares its block's
// position with the block's successor, so such bookkeeping must not outlive one pass).
uint32_t handle_position(uint32_t handle);
uint32_t handle_positions();
constexpr uint32_t kHandleInvalid = 0xFFFFFFFFu;

// Temporary buffers: the local area when needed + 1 < local size, else a block "TMP Buffer".
void* temp_near(size_t needed, void* local, size_t local_size);
void* temp_far(size_t needed, void* local, size_t local_size);
void temp_release(void* buffer, void* local);

struct MemoryStats {
    uint32_t far_count = 0;
    uint32_t far_bytes = 0;
    uint32_t most_far_bytes = 0;
    uint32_t near_count = 0;
    uint32_t near_bytes = 0;
    uint32_t most_near_bytes = 0;
    uint16_t initial_far_kb = 0;
    uint16_t initial_near_kb = 0;
    uint16_t min_reserve_kb = 30;
    uintptr_t stack_base = 0;
    uintptr_t stack_low = 0;
    uint16_t most_stack_kb = 0;
    // Misc counters shown on the status screen.
    uint32_t file_reads = 0;
    uint32_t file_writes = 0;
    uint32_t flushes = 0;
    uint32_t ndel_count = 0;
};
MemoryStats& memory_stats();

// Once, before anything else is allocated.
void memory_startup();
// Estimated free memory in KB: initial far heap - far bytes / 1024.
int32_t estimated_free_kb();
int32_t current_near_kb();
// The block counts above which the memory check asks for a flush: more than 2,000 far or 180
// near blocks. When a flush asked for by the check leaves more than that (objects it must keep:
// running frames, what they reach), the count that asks again is raised by as many blocks
// again, so that the flush is not repeated at every check while nothing could be freed; it
// goes back to 2,000 (180) as soon as the count is down to that.
constexpr uint32_t kFlushFarBlocks = 2000;
constexpr uint32_t kFlushNearBlocks = 180;
struct FlushTrigger {
    uint32_t far = kFlushFarBlocks;
    uint32_t near = kFlushNearBlocks;
};
inline FlushTrigger g_flush_trigger;
// The memory check of loops and readers: may ask for a flush; returns the stop flag.
// (object/memory_check.h has the same check inline for the loops that run it on every pass.)
bool memory_check(int reserve_kb);
// Hook run by the memory check when a flush is due (set by the flush module).
using FlushRequestFn = void (*)();
void set_flush_request(FlushRequestFn fn);

// The memory lines of the status screen; line_fn receives (line offset, column, text).
using MemoryLineFn = void (*)(void* ctx, int line, int col, const char* text);
void memory_lines(int first_line, int col, MemoryLineFn fn, void* ctx);
// Writes "kelpinfo.lst" in the current directory when at least one block is live.
// Returns false when nothing was written.
bool write_memory_listing(const std::string& path);

// Walks the live blocks, newest first.
using BlockVisitFn = void (*)(void* ctx, const void* data, size_t size, const char* tag, bool far);
void for_each_block(BlockVisitFn fn, void* ctx);

// Gives every block still live back to the heap (the end of the process, after shutdown).
void memory_release_all();
// For tests: every block released and all statistics cleared.
void memory_reset_for_tests();

}  // namespace kelp
