// The cost of a flush: with a nearly empty cache; while a running method holds a chain of
// never-written structures (more than 2,000 blocks that no flush can release, so the memory check
// asks for a flush at every pass of a loop); and after a program has read back many structures
// from the swap file (each is marked changed by the reading of its own items, so each is written
// back unless its bytes are the record's).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/wiring.h"
#include "bench_objects.h"
#include "object/elements.h"
#include "object/structure.h"
#include "object/writing.h"
#include "persist/flush.h"
#include "support/standalone_runtime.h"

namespace kelp {
namespace {

bool start_once() {
    static bool started = [] {
        if (!testing::start_standalone_runtime("kelp-bench-flush")) return false;
        connect_object_model();
        return true;
    }();
    return started;
}

// n structures stored in the swap file, each with a few members and a long string.
std::vector<Value> stored_structures(int n) {
    std::vector<Value> out;
    for (int i = 0; i < n; ++i) out.push_back(bench::stored_structure(i));
    flush('r');
    return out;
}

void BM_FlushNearlyEmpty(benchmark::State& state) {
    if (!start_once()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    flush('r');
    for (auto _ : state) flush('r');
}
BENCHMARK(BM_FlushNearlyEmpty);

void BM_FlushHoldingNeverWritten(benchmark::State& state) {
    if (!start_once()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    // A frame whose local names the first of a chain of structures that were never written.
    Image* frame = create_object(4, T_STRUCT, nullptr, nullptr, "Stack");
    frame->iflags |= IF_FRAME;
    frame->count = 3;
    frame->set_line_count(3);
    Value next{};
    for (int i = 0; i < state.range(0); ++i) {
        Image* im = create_object(4, T_STRUCT, nullptr, nullptr, "bench");
        im->count = 1;
        Value v;
        copy_value(&v, &im->head);
        std::string text = "the long string of link number " + std::to_string(i);
        set_element_text(&v, "text", text.c_str());
        set_element_value(&v, "next", &next);
        next = v;
    }
    copy_value(&frame->elements[2].value, &next);
    copy_value(&run().jobs[0].stack_top, &frame->head);
    flush('r');
    for (auto _ : state) flush('r');
    run().jobs[0].stack_top.clear();
}
BENCHMARK(BM_FlushHoldingNeverWritten)->Arg(3000);

void BM_FlushAfterReading(benchmark::State& state) {
    if (!start_once()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::vector<Value> all = stored_structures(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        for (const Value& v : all) benchmark::DoNotOptimize(element_int(&v, "n"));
        state.ResumeTiming();
        flush('r');
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FlushAfterReading)->Arg(200)->Arg(1500);

}  // namespace
}  // namespace kelp
