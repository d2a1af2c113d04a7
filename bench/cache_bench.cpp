// The record cache: freeing the images it holds. Each image is stored (a record reference of the
// swap file) and entered in the cache, either once or twice (the second time under a new key, so
// that it holds two slots); then all of them are freed, each free taking the image out of the
// cache. The time of a free should not depend on how many entries the table holds.
#include <benchmark/benchmark.h>

#include <vector>

#include "object/caches.h"
#include "object/structure.h"
#include "support/standalone_runtime.h"

namespace kelp {
namespace {

bool start_once() {
    static bool started = testing::start_standalone_runtime("kelp-bench-cache");
    return started;
}

// n images with stored heads, entered in a table of four slots for each (entered twice: the
// second time under the record number n above their first).
std::vector<Image*> entered_images(int n, bool twice) {
    cache_create(record_cache(), static_cast<uint32_t>(n) * 4);
    std::vector<Image*> images;
    for (int i = 0; i < n; ++i) {
        Image* im = create_object(1, T_STRUCT, nullptr, nullptr, "bench");
        Value& h = im->head;
        h.set_datum(static_cast<uint32_t>(i + 1));
        h.set_elem(0);
        h.set_file(1);
        h.set_tf(static_cast<uint8_t>(T_STRUCT | F_HEAD | F_TEMP));
        enter_record(&h);
        images.push_back(im);
    }
    if (twice) {
        for (int i = 0; i < n; ++i) {
            images[i]->head.set_datum(static_cast<uint32_t>(n + i + 1));
            enter_record(&images[i]->head);
        }
    }
    return images;
}

void free_images(benchmark::State& state, bool twice) {
    if (!start_once()) {
        state.SkipWithError("no temporary directory");
        return;
    }
    int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<Image*> images = entered_images(n, twice);
        state.ResumeTiming();
        for (Image* im : images) free_object(im);
    }
    state.SetItemsProcessed(state.iterations() * n);
    cache_create(record_cache(), 2048);
}

void BM_FreeImagesEnteredOnce(benchmark::State& state) { free_images(state, false); }
BENCHMARK(BM_FreeImagesEnteredOnce)->Arg(2000)->Arg(16000);

void BM_FreeImagesEnteredTwice(benchmark::State& state) { free_images(state, true); }
BENCHMARK(BM_FreeImagesEnteredTwice)->Arg(2000)->Arg(16000);

}  // namespace
}  // namespace kelp
