// Adds and finds per second on a 100,000-entry index of a record file (node cache on, one
// process), to compare with other stores later.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "store/btree.h"
#include "store/record_file.h"
#include "support/standalone_runtime.h"

namespace kelp {
namespace {

// Both benchmarks index the keys 1 to kEntries, shuffled by keys() and entered by add_all() into a
// file that fresh_file() has just set up. Adding is timed over whole builds of the index, finding
// over single searches of one index built before the timed loop.
constexpr int kEntries = 100000;

bool start_once() {
    // Set on the first call only, so both benchmarks share one start and a failed one is not
    // retried.
    static bool started = testing::start_standalone_runtime("kelp-bench");
    return started;
}

// Keys in a scattered order, so that splits happen all over the tree.
std::vector<int32_t> keys() {
    std::vector<int32_t> k(kEntries);
    for (int i = 0; i < kEntries; ++i) k[static_cast<size_t>(i)] = i + 1;
    std::shuffle(k.begin(), k.end(), std::mt19937(42));
    return k;
}

void add_all(const std::vector<int32_t>& k) {
    for (int32_t n : k) {
        Value obj{}, ptr{};
        itok(&obj, n);
        itok(&ptr, n);
        index_add('r', 100, nullptr, &ptr, nullptr, nullptr, nullptr, &obj);
    }
}

void fresh_file(const char* name) {
    reset_file_list();
    // The result is ignored, since on a first run there may be no file to remove.
    std::remove(name);
    add_class_file(2, false, name);
}

void BM_IndexAdd(benchmark::State& state) {
    if (!start_once()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::vector<int32_t> k = keys();
    for (auto _ : state) {
        state.PauseTiming();
        fresh_file("add.klp");
        state.ResumeTiming();
        add_all(k);
        // Inside the timed part, so the add rate includes the sync.
        sync_record_files();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_IndexAdd)->Unit(benchmark::kMillisecond);

void BM_IndexFind(benchmark::State& state) {
    if (!start_once()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    std::vector<int32_t> k = keys();
    fresh_file("find.klp");
    add_all(k);
    sync_record_files();
    std::mt19937 rng(7);
    IndexEntry cursor{};
    int64_t found = 0;
    for (auto _ : state) {
        Value obj{};
        // The remainder is 0 to 99,999, so adding 1 gives a key that add_all() entered.
        itok(&obj, static_cast<int32_t>(1 + rng() % kEntries));
        // The cursor is reused, so the mark left by the previous search is cleared first.
        cursor.set_found(0);
        if (index_search('r', 0, IX_FIND, 1, &cursor, nullptr, nullptr, nullptr, nullptr, &obj)) ++found;
    }
    // A single miss turns the result into an error.
    if (found != state.iterations()) state.SkipWithError("a key was not found");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexFind);

}  // namespace
}  // namespace kelp
