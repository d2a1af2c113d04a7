// The interpreter's state as start-up leaves it, for programs that are not unit tests
// (benchmarks, fuzz targets): a headless host, memory, caches, the predefined words, the
// running flag, and the swap file named and the file list reset in a fresh temporary directory
// that becomes the working directory. False when the directory cannot be made.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "base/run_state.h"
#include "interp/startup.h"
#include "object/words.h"
#include "object/caches.h"
#include "base/memory.h"
#include "store/record_file.h"
#include "ui/platform/headless/headless_platform.h"
#include "ui/platform/platform.h"

namespace kelp::testing {

inline bool start_standalone_runtime(const char* dir_prefix, std::string* dir_out = nullptr) {
    std::string pattern = std::string("/tmp/") + dir_prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()) || chdir(pattern.c_str()) != 0) return false;
    if (dir_out) *dir_out = pattern;
    platform::use_headless();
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
}

}  // namespace kelp::testing
