// The memory check written out inline, for the places that run it on every pass of a loop (a
// For or While pass, leaving a frame): there the call itself was a good part of its cost.
// memory_check() in memory.h is the same check out of line.
#pragma once

#include "base/run_state.h"
#include "base/memory.h"

namespace kelp {

// The part of the check that is seldom needed, out of line.
// Asks for the flush and marks that memory was flushed; returns the stop flag.
bool flush_for_memory();

[[gnu::always_inline]] inline bool memory_check_inline(int reserve_kb) {
    if (run_flag(RF_BUSY) || run_flag(RF_NO_MEMCHECK)) return run().stop;
    const MemoryStats& s = memory_stats();
    FlushTrigger& t = g_flush_trigger;
    if (s.far_count <= kFlushFarBlocks) t.far = kFlushFarBlocks;
    if (s.near_count <= kFlushNearBlocks) t.near = kFlushNearBlocks;
    if (s.far_count > t.far || s.near_count > t.near) set_run_flag(RF_FLUSH_WANTED);
    clear_run_flag(RF_FLUSHED_MEM);
    int r = reserve_kb > s.min_reserve_kb ? reserve_kb : s.min_reserve_kb;
    r += s.most_stack_kb;
    if (!run_flag(RF_FLUSH_WANTED) && estimated_free_kb() >= r) return run().stop;
    return flush_for_memory();
}

}  // namespace kelp
