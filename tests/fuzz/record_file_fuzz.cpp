// libFuzzer target: the input is a record file; the operations of the exercise run over it.
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKELP_FUZZ=ON
//   cmake --build build-fuzz --target record_file_fuzz
//   ./build-fuzz/tests/fuzz/record_file_fuzz -max_total_time=60
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>

#include "interp/run_state.h"
#include "interp/startup.h"
#include "interp/words.h"
#include "object/caches.h"
#include "object/memory.h"
#include "store/os_file.h"
#include "store/record_file.h"
#include "support/record_file_exercise.h"
#include "ui/platform/headless/headless_platform.h"
#include "ui/platform/platform.h"

namespace {

std::string g_file;

bool start() {
    using namespace kelp;
    char dir[] = "/tmp/kelp-fuzz-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) return false;
    g_file = std::string(dir) + "/fuzz.klp";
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
    // As the interpreter does at its end: files closed, every block given back.
    std::atexit([] {
        kelp::release_file_list(false);
        kelp::files_stop();
        kelp::memory_release_all();
    });
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelp;
    static bool ready = start();
    if (!ready) return 0;
    FILE* f = std::fopen(g_file.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    add_class_file(2, false, g_file.c_str());
    uint32_t seed = static_cast<uint32_t>(size);
    for (size_t i = 0; i < size && i < 64; ++i) seed = seed * 31 + data[i];
    testing::exercise_current_record_file(seed);
    reset_file_list();
    clear_run_flag(RF_ERROR_PENDING | RF_EXIT);
    run().quit = 0;
    run().stop = 0;
    return 0;
}
