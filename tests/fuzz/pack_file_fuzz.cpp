// libFuzzer target: the input is the pack file of a class file that holds structures, numbers,
// a float, long strings, an array with pages, texts, rules, keys, a class index and methods of
// several blocks; the class file is rebuilt from it as Kelp:Rebuild rebuilds it. A rebuild that
// fails must leave the class file as it was; one that succeeds must leave a file that packs and
// rebuilds again. Either way the interpreter then shuts down as usual.
//   cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DKELP_FUZZ=ON
//   cmake --build build-fuzz --target pack_file_fuzz
//   setpriv --reuid=nobody --regid=nogroup --clear-groups \
//     ./build-fuzz/tests/fuzz/pack_file_fuzz -max_total_time=300 corpus/
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_interpreter.h"
#include "support/record_file_check.h"
#include "interp/class_files.h"
#include "persist/pack_reader.h"
#include "persist/pack_writer.h"
#include "persist/progress.h"
#include "store/record_file.h"

namespace {

const char kLibrary[] =
    "class:person name index:name city n f motto notes list friend\r\n"
    "lib:hello(who)\r\n"
    "  Return(\"hello \" + who)\r\n";

const char kFiller[] =
    "gen:start\r\n"
    "  New person:ada, person:charles, a, t, i, rule:r, rule:k\r\n"
    "  Kelp:File(\"lib\")\r\n"
    "  ada->name = \"Ada Lovelace\"\r\n"
    "  ada->n = 12\r\n"
    "  ada->f = 1.5\r\n"
    "  ada->motto = \"a string that is well over seven characters\"\r\n"
    "  a[1] = \"one\"\r\n"
    "  a[40] = \"forty\"\r\n"
    "  a[-3] = \"minus three\"\r\n"
    "  ada->list = a\r\n"
    "  t = Text:Add(\"first line of the notes\", Null)\r\n"
    "  For (i = 1 Thru 30)\r\n"
    "    Text:Add(\"  line \" + i + \" of the notes\", t)\r\n"
    "  ada->notes = t\r\n"
    "  charles->name = \"Charles Babbage\"\r\n"
    "  ada->friend = charles\r\n"
    "  Kelp:Write(ada, \"lib\")\r\n"
    "  Kelp:Write(charles, \"lib\")\r\n"
    "  r->type = 7\r\n"
    "  r->obj = \"engine\"\r\n"
    "  r->att = \"inventor\"\r\n"
    "  r->val = 1837\r\n"
    "  r->ptr = charles\r\n"
    "  Rule:Add(r)\r\n"
    "  k->type = 8\r\n"
    "  k->obj = \"people\"\r\n"
    "  k->str = \"Ada\"\r\n"
    "  k->ptr = ada\r\n"
    "  Key:Add(k)\r\n"
    "  Kelp:Flush(0)\r\n"
    "  Kelp:Pack\r\n"
    "  Kelp:Exit(0)\r\n";

std::string g_class_file;

bool start() {
    using namespace kelp;
    if (fuzzing::enter_fuzz_directory("kelp-fuzz-pack").empty()) return false;
    fuzzing::write_file("lib.k", kLibrary);
    fuzzing::write_file("gen.k", kFiller);
    fuzzing::run_whole("gen.k", 100000);
    std::remove("lib.k");
    // The sound pack file, for a first corpus.
    fuzzing::write_file("sound.kpk", fuzzing::read_file("lib.kpk"));
    g_class_file = fuzzing::read_file("lib.klp");
    if (g_class_file.size() <= 64 || fuzzing::read_file("lib.kpk").empty()) {
        std::fprintf(stderr, "pack_file_fuzz: the class file or its pack file was not written\n");
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelp;
    static bool ready = start();
    if (!ready) return 0;
    fuzzing::write_file("lib.klp", g_class_file);
    fuzzing::write_file("lib.kpk", std::string(reinterpret_cast<const char*>(data), size));
    std::remove("lib.krb");
    fuzzing::begin_run();
    std::string command_line;
    initialise(&command_line);
    if (open_program("lib.klp", run().stack_level)) {
        Extent* x = current_file();
        Progress progress;
        if (!rebuild_from_pack(x, pack_file_name(x), &progress)) {
            sync_record_files();
            // A failed rebuild leaves the class file as it was, and no new file beside it.
            if (fuzzing::read_file("lib.klp") != g_class_file) __builtin_trap();
            if (access("lib.krb", F_OK) == 0) __builtin_trap();
        } else {
            // What was rebuilt holds together: a sound record file that packs and rebuilds again.
            clear_run_flag(RF_ERROR_PENDING);
            sync_record_files();
            std::string fault = testing::RecordFileCheck(fuzzing::read_file("lib.klp")).run();
            if (!fault.empty()) {
                std::fprintf(stderr, "pack_file_fuzz: the rebuilt file is unsound: %s\n", fault.c_str());
                __builtin_trap();
            }
            if (!write_pack_file(current_file(), pack_file_name(current_file()), &progress)) __builtin_trap();
            if (!rebuild_from_pack(current_file(), pack_file_name(current_file()), &progress)) __builtin_trap();
        }
        clear_run_flag(RF_ERROR_PENDING);
    }
    shutdown();
    fuzzing::end_run();
    return 0;
}
