// libFuzzer target: the input is a source file. The interpreter runs it as `kelp prog.k` would:
// it compiles it into the class file prog.klp and runs prog:start, with a budget of lines, once
// with every method walked and once compiled. Whatever the program did, the class file it leaves
// must be a sound record file, and the two runs must leave the same (exit code, errors, files).
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKELP_FUZZ=ON
//   cmake --build build-fuzz --target source_program_fuzz
//   setpriv --reuid=nobody --regid=nogroup --clear-groups \
//     ./build-fuzz/tests/fuzz/source_program_fuzz -max_total_time=300 corpus/
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_interpreter.h"
#include "interp/compiled_method.h"
#include "support/record_file_check.h"

namespace {

// One whole run, methods compiled or walked: its exit code, what the error routine was told and
// the files it left.
std::string run_once(const std::string& source, bool compiled) {
    using namespace kelp;
    fuzzing::clear_directory("");
    fuzzing::write_file("prog.k", source);
    set_compiled_methods(compiled);
    int code = fuzzing::run_whole("prog.k");
    set_compiled_methods(true);
    std::string out = "exit " + std::to_string(code) + "\n" + fuzzing::reports();
    for (const auto& [name, bytes] : fuzzing::directory_files()) out += "file " + name + ": " + bytes + "\n";
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelp;
    static bool ready = !fuzzing::enter_fuzz_directory("kelp-fuzz-source").empty();
    if (!ready) return 0;
    std::string source(reinterpret_cast<const char*>(data), size);
    std::string walked = run_once(source, false);
    std::string compiled = run_once(source, true);
    std::string klp = fuzzing::read_file("prog.klp");
    if (!klp.empty()) {
        std::string fault = testing::RecordFileCheck(klp).run();
        if (!fault.empty()) {
            std::fprintf(stderr, "source_program_fuzz: the class file is unsound: %s\n", fault.c_str());
            __builtin_trap();
        }
    }
    fuzzing::expect_same("what the program did", compiled, walked);
    return 0;
}
