// libFuzzer target: the input is a record file; the operations of the exercise run over it.
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKELP_FUZZ=ON
//   cmake --build build-fuzz --target record_file_fuzz
//   ./build-fuzz/tests/fuzz/record_file_fuzz -max_total_time=60
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/run_state.h"
#include "base/memory.h"
#include "store/os_file.h"
#include "store/record_file.h"
#include "support/record_file_exercise.h"
#include "support/standalone_runtime.h"

namespace {

std::string g_file;

bool start() {
    std::string dir;
    if (!kelp::testing::start_standalone_runtime("kelp-fuzz", &dir)) return false;
    g_file = dir + "/fuzz.klp";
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
