// The memory check written out inline, for the places that run it on every pass of a loop (a
// For or While pass, leaving a frame): there the call itself was a good part of its cost.
// memory_check() in memory.h is the same check out of line.
#pragma once

#include "interp/run_state.h"
#include "object/memory.h"
#include "ui/platform/platform.h"

namespace kelp {

// The parts of the check that are seldom needed, out of line.
// Entered with a host event pending: lets waiting host events run, at most 64 (this is not a
// wait for input).
void pump_waiting_events();
// Asks for the flush and marks that memory was flushed; returns the stop flag. `reserve_kb` is
// the free memory the check wanted.
bool flush_for_memory(int reserve_kb);

[[gnu::always_inline]] inline bool memory_check_inline(int reserve_kb) {
    if (run_flag(RF_BUSY) || run_flag(RF_NO_MEMCHECK)) return run().stop;
    if (platform::has_host() && platform::host().event_pending()) pump_waiting_events();
    const MemoryStats& s = memory_stats();
    FlushTrigger& t = g_flush_trigger;
    if (s.far_count <= kFlushFarBlocks) t.far = kFlushFarBlocks;
    if (s.near_count <= kFlushNearBlocks) t.near = kFlushNearBlocks;
    if (s.far_count > t.far || s.near_count > t.near) set_run_flag(RF_FLUSH_WANTED);
    clear_run_flag(RF_FLUSHED_MEM);
    int r = reserve_kb > s.min_reserve_kb ? reserve_kb : s.min_reserve_kb;
    r += s.most_stack_kb;
    int32_t free_kb = estimated_free_kb();
    if (free_kb >= r) {
        t.free_floor = kNoFreeFloor;
        if (!run_flag(RF_FLUSH_WANTED)) return run().stop;
    } else if (!run_flag(RF_FLUSH_WANTED) && free_kb >= t.free_floor && reserve_kb <= s.min_reserve_kb) {
        return run().stop;
    }
    return flush_for_memory(r);
}

}  // namespace kelp
