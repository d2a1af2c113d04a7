// What the interpreter fuzz targets share: a working directory of their own, a headless host that
// starts no programs and shows its message boxes nowhere, and whole runs of the interpreter one
// after another in the same process, each from a fresh state and with a budget of lines so that
// an endless loop in a fuzzed program ends.
//
// A fuzzed program reaches the File built-ins: run the targets as a user who may write nothing
// but the temporary directory (see the comment at the top of each target).
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interp/class_directory.h"
#include "base/errors.h"
#include "lib/ini.h"
#include "app/wiring.h"
#include "interp/class_directory.h"
#include "interp/events.h"
#include "interp/method_lookup.h"
#include "interp/name_table.h"
#include "interp/stack.h"
#include "store/object_model_link.h"
#include "object/interpreter_link.h"
#include "base/run_state.h"
#include "interp/command_line.h"
#include "interp/startup.h"
#include "object/words.h"
#include "object/caches.h"
#include "base/memory.h"
#include "store/program_files.h"
#include "store/os_file.h"
#include "ui/platform/headless/headless_platform.h"
#include "ui/platform/platform.h"

namespace kelp::fuzzing {

// Lines a fuzzed run may execute before it ends as Kelp:Exit(0) ends it.
constexpr uint32_t kLineBudget = 1000;

// No program is started from a fuzzed run.
class FuzzSystem : public platform::HeadlessSystem {
public:
    using HeadlessSystem::HeadlessSystem;
    uint32_t launch(const std::vector<std::string>&, bool, int* error_number) override {
        if (error_number) *error_number = EPERM;
        return 0;
    }
};

// Message boxes of a fuzzed run are answered without a word.
class FuzzHost : public platform::HeadlessPlatform {
public:
    platform::MessageBoxAnswer message_box(const std::string&, const std::string&, platform::MessageBoxKind,
                                           platform::MessageBoxIcon) override {
        return platform::MessageBoxAnswer::Ok;
    }
};

// Makes a fresh temporary directory the working directory; its path, or "" when it cannot.
inline std::string enter_fuzz_directory(const char* prefix) {
    std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) return "";
    return pattern;
}

inline void write_file(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << bytes;
}
inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What the error routine was told during a run, in order (codes and messages).
inline std::string& reports() {
    static std::string r;
    return r;
}

// The files of the working directory, by name, with their bytes.
inline std::map<std::string, std::string> directory_files() {
    std::map<std::string, std::string> files;
    if (DIR* d = opendir(".")) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") files[name] = read_file(name);
        }
        closedir(d);
    }
    return files;
}

// Every file of the working directory but `keep` removed.
inline void clear_directory(const std::string& keep) {
    for (const auto& [name, bytes] : directory_files())
        if (name != keep) std::remove(name.c_str());
}

// Stops the fuzzer when the compiled and the walked run of an input parted: the two must
// leave the same.
inline void expect_same(const char* what, const std::string& compiled, const std::string& walked) {
    if (compiled == walked) return;
    std::fprintf(stderr, "fuzz: compiled and walked runs differ in %s\n--- compiled\n%s\n--- walked\n%s\n", what,
                 compiled.c_str(), walked.c_str());
    __builtin_trap();
}

// The state before start-up: host, run state, error state and memory fresh, the layers linked,
// the budget of lines set.
inline void begin_run(uint32_t budget = kLineBudget) {
    auto owned = std::make_unique<FuzzHost>();
    FuzzHost& fuzz_host = *owned;
    platform::set_host(std::move(owned));
    host::set_system(std::make_unique<FuzzSystem>(fuzz_host));
    reset_run_state_for_tests();
    error_state() = ErrorState{};
    memory_reset_for_tests();
    connect_layers();
    // The memory layer's own guards: a block freed twice or written past its end is a fault of
    // the interpreter whatever the input was.
    reports().clear();
    set_error_observer([](int code, const char* message) {
        if (code == 20326 || code == 20328 || code == 20330 || code == 20331) {
            std::fprintf(stderr, "fuzz: memory guard report %d: %s\n", code, message ? message : "");
            __builtin_trap();
        }
        reports() += std::to_string(code) + " " + (message ? message : "") + "\n";
    });
    set_line_budget(budget);
}

// After shutdown: everything the run left behind given back, as the process end would.
inline void end_run() {
    release_class_directory();
    free_configuration();
    program_files_stop();
    files_stop();
    forget_name_tables();
    forget_stack_state();
    forget_events();
    clear_memory_methods();
    link_object_model({});
    link_interpreter({});
    set_flush_request(nullptr);
    cache_destroy(record_cache());
    cache_destroy(string_cache());
    words() = Words{};
    memory_reset_for_tests();
    platform::stop_platform();
}

// One whole run of the interpreter with the command line given.
inline int run_whole(const std::string& command_line, uint32_t budget = kLineBudget) {
    begin_run(budget);
    int code = run_interpreter(split_words(command_line));
    end_run();
    return code;
}

}  // namespace kelp::fuzzing
