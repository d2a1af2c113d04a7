// libFuzzer target: the input is a source file. The interpreter runs it as `kelp prog.k` would:
// it compiles it into the class file prog.klp and runs prog:start, with a budget of lines.
// Whatever the program did, the class file it leaves must be a sound record file.
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKELP_FUZZ=ON
//   cmake --build build-fuzz --target source_program_fuzz
//   setpriv --reuid=nobody --regid=nogroup --clear-groups \
//     ./build-fuzz/tests/fuzz/source_program_fuzz -max_total_time=300 corpus/
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_interpreter.h"
#include "support/record_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelp;
    static bool ready = !fuzzing::enter_fuzz_directory("kelp-fuzz-source").empty();
    if (!ready) return 0;
    std::remove("prog.klp");
    fuzzing::write_file("prog.k", std::string(reinterpret_cast<const char*>(data), size));
    fuzzing::run_whole("prog.k");
    std::string klp = fuzzing::read_file("prog.klp");
    if (!klp.empty()) {
        std::string fault = testing::RecordFileCheck(klp).run();
        if (!fault.empty()) {
            std::fprintf(stderr, "source_program_fuzz: the class file is unsound: %s\n", fault.c_str());
            __builtin_trap();
        }
    }
    return 0;
}
