// Adds and finds per second on a 100,000-entry index of a record file (node cache on, one
// process), to compare with other stores later.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "interp/run_state.h"
#include "interp/startup.h"
#include "interp/words.h"
#include "object/caches.h"
#include "object/memory.h"
#include "store/btree.h"
#include "store/record_file.h"
#include "ui/platform/headless/headless_platform.h"
#include "ui/platform/platform.h"

namespace kelp {
namespace {

constexpr int kEntries = 100000;

// The interpreter's state as start-up leaves it, in a directory of its own.
void start_once() {
    static bool started = [] {
        char dir[] = "/tmp/kelp-bench-XXXXXX";
        if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
        platform::set_host(std::make_unique<platform::HeadlessPlatform>());
        reset_run_state_for_tests();
        memory_startup();
        run().jobs[0].exists = true;
        cache_create(record_cache(), 2048);
        cache_create(string_cache(), 2048);
        set_run_flag(RF_BUSY);
        intern_words();
        clear_run_flag(RF_BUSY);
        set_run_flag(RF_RUNNING);
        name_swap_file();
        reset_file_list();
        return true;
    }();
    (void)started;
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
    std::remove(name);
    add_class_file(2, false, name);
}

void BM_IndexAdd(benchmark::State& state) {
    start_once();
    std::vector<int32_t> k = keys();
    for (auto _ : state) {
        state.PauseTiming();
        fresh_file("add.klp");
        state.ResumeTiming();
        add_all(k);
        sync_record_files();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_IndexAdd)->Unit(benchmark::kMillisecond);

void BM_IndexFind(benchmark::State& state) {
    start_once();
    std::vector<int32_t> k = keys();
    fresh_file("find.klp");
    add_all(k);
    sync_record_files();
    std::mt19937 rng(7);
    IndexEntry cursor{};
    int64_t found = 0;
    for (auto _ : state) {
        Value obj{};
        itok(&obj, static_cast<int32_t>(1 + rng() % kEntries));
        cursor.set_found(0);
        if (index_search('r', 0, IX_FIND, 1, &cursor, nullptr, nullptr, nullptr, nullptr, &obj)) ++found;
    }
    if (found != state.iterations()) state.SkipWithError("a key was not found");
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexFind);

}  // namespace
}  // namespace kelp
