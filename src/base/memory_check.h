// The memory check written out inline, for the places that run it on every pass of a loop (a
// For or While pass, leaving a frame): there the call itself was a good part of its cost.
// memory_check() in memory.h is the same check out of line.
#pragma once

#include "base/run_state.h"
#include "base/memory.h"

namespace kelp {

// The rest of the check, seldom needed, out of line: once a flush is wanted or free memory is
// below `wanted_kb` (the reserve asked for, at least the minimum, with the stack): asks for the
// flush unless the minimum reserve waits after a flush that could not meet it; returns the stop
// flag.
bool memory_check_short(int reserve_kb, int wanted_kb);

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
    return memory_check_short(reserve_kb, r);
}

}  // namespace kelp
