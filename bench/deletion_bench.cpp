// The cost of the reference check that guards every deletion, beside n stored structures kept
// in an array that a running frame holds: one sweep, and the whole work of Kelp:Del on a
// structure that nothing names (its clearing sweep, then the check of Delete object). The
// structures hold a number and a long string, so nothing in them can be what a check looks for.
// Each check starts after a flush, as in a program (the images a check loads make the memory
// check ask for one), and the flush is not timed.
#include <benchmark/benchmark.h>

#include <string>

#include "app/wiring.h"
#include "bench_objects.h"
#include "object/array.h"
#include "object/deletion.h"
#include "object/elements.h"
#include "object/structure.h"
#include "object/writing.h"
#include "persist/flush.h"
#include "support/standalone_runtime.h"

namespace kelp {
namespace {

using bench::stored_structure;

bool start_once() {
    static bool started = [] {
        if (!testing::start_standalone_runtime("kelp-bench-deletion")) return false;
        connect_object_model();
        return true;
    }();
    return started;
}

// A frame on job 0's stack whose local names an array of n stored structures, all written and
// dropped from memory.
void hold_stored_structures(int n) {
    Image* frame = create_object(4, T_STRUCT, nullptr, nullptr, "Stack");
    frame->iflags |= IF_FRAME;
    frame->count = 3;
    frame->set_line_count(3);
    Value av;
    copy_value(&av, &new_array()->head);
    make_stored(1, &av);
    copy_value(&frame->elements[2].value, &av);
    copy_value(&run().jobs[0].stack_top, &frame->head);
    for (int i = 1; i <= n; ++i) {
        Value s = stored_structure(i);
        copy_value(&array_element(object_of(&av), i)->value, &s);
        if (i % 500 == 0) flush('r');
    }
    flush('r');
}

void BM_SweepBesideStoredStructures(benchmark::State& state) {
    if (!start_once()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    hold_stored_structures(static_cast<int>(state.range(0)));
    Value x = stored_structure(0);
    for (auto _ : state) {
        state.PauseTiming();
        flush('r');
        state.ResumeTiming();
        benchmark::DoNotOptimize(reference_sweep(&x, 0));
    }
    run().jobs[0].stack_top.clear();
    flush('r');
}
BENCHMARK(BM_SweepBesideStoredStructures)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_DeleteBesideStoredStructures(benchmark::State& state) {
    if (!start_once()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    hold_stored_structures(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        flush('r');
        Value x = stored_structure(-1);
        state.ResumeTiming();
        reference_sweep(&x, RC_CLEAR);
        window_check(&x, true);
        delete_object(&x);
    }
    run().jobs[0].stack_top.clear();
    flush('r');
}
BENCHMARK(BM_DeleteBesideStoredStructures)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kelp
