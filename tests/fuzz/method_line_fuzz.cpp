// libFuzzer target: the input is one method line (cut at its first line end). It runs in a
// method whose frame holds a number, a float, a string, a text, an array and a structure, twice
// (the second time from its prepared form), with a budget of lines; once walked and once
// compiled, which must report the same errors in the same order.
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKELP_FUZZ=ON
//   cmake --build build-fuzz --target method_line_fuzz
//   setpriv --reuid=nobody --regid=nogroup --clear-groups \
//     ./build-fuzz/tests/fuzz/method_line_fuzz -max_total_time=300 corpus/
#include <cstdint>
#include <string>

#include "fuzz_interpreter.h"
#include "interp/builtin_table.h"
#include "interp/compiled_method.h"
#include "interp/events.h"
#include "interp/stack.h"
#include "object/array.h"
#include "store/record_file.h"
#include "support/line_exercise.h"

namespace {

// The interpreter core on a fresh state, as the unit tests' interpreter fixture connects it:
// caches, words, name tables with every built-in, the first frame, the swap file.
void start_core() {
    using namespace kelp;
    fuzzing::begin_run(0);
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
    enter_name_tables();
    run().stack_level = 1;
    push_first_frame();
    add_startup_events();
}

void stop_core() {
    using namespace kelp;
    pop_all_frames(0);
    release_file_list(false);
    fuzzing::end_run();
}

// The line's method run in a fresh core, compiled or walked: what the error routine was told.
std::string run_once(const std::string& line, bool compiled) {
    using namespace kelp;
    start_core();
    set_compiled_methods(compiled);
    testing::enter_line_method(testing::line_method(line));
    testing::run_line_method(fuzzing::kLineBudget);
    set_compiled_methods(true);
    std::string out = fuzzing::reports();
    stop_core();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelp;
    static bool ready = !fuzzing::enter_fuzz_directory("kelp-fuzz-line").empty();
    if (!ready) return 0;
    std::string line = testing::as_source_line(reinterpret_cast<const char*>(data), size);
    std::string walked = run_once(line, false);
    std::string compiled = run_once(line, true);
    fuzzing::expect_same("what the line reported", compiled, walked);
    return 0;
}
