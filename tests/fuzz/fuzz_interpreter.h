// What the interpreter fuzz targets share: a working directory of their own, a headless host that
// starts no programs and shows its message boxes nowhere, and whole runs of the interpreter one
// after another in the same process, each from a fresh state and with a budget of lines so that
// an endless loop in a fuzzed program ends.
//
// A fuzzed program reaches the File built-ins: run the targets as a user who may write nothing
// but the temporary directory (see the comment at the top of each target).
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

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
    set_error_observer([](int code, const char* message) {
        if (code == 20326 || code == 20328 || code == 20330 || code == 20331) {
            std::fprintf(stderr, "fuzz: memory guard report %d: %s\n", code, message ? message : "");
            __builtin_trap();
        }
    });
    run().line_budget_on = true;
    run().line_budget = budget;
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
    int code = run_interpreter(command_line);
    end_run();
    return code;
}

}  // namespace kelp::fuzzing
