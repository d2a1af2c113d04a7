// A fresh interpreter state for unit tests: headless host, run state cleared, caches created.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "base/errors.h"
#include "lib/ini.h"
#include "base/run_state.h"
#include "interp/startup.h"
#include "object/words.h"
#include "object/caches.h"
#include "base/memory.h"
#include "store/program_files.h"
#include "store/os_file.h"
#include "object/frames.h"
#include "object/interpreter_link.h"
#include "store/object_model_link.h"
#include "ui/platform/headless/headless_platform.h"
#include "ui/platform/platform.h"

namespace kelp::testing {

// Every layer unlinked from the ones above it, as the object model and the store are tested on
// their own; fixtures of the whole system link them again with connect_layers().
inline void disconnect_layers() {
    link_object_model({});
    link_interpreter({});
    set_flush_request(nullptr);
}

// Records every report that reaches the error routine.
struct ErrorLog {
    int last_code = 0;
    std::string last_message;
};

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::use_headless();
        disconnect_layers();
        forget_frames();
        reset_run_state_for_tests();
        error_state() = ErrorState{};
        memory_reset_for_tests();
        memory_startup();
        run().jobs[0].exists = true;
        cache_create(record_cache(), 2048);
        cache_create(string_cache(), 2048);
        cache_stats_clear();
        set_run_flag(RF_BUSY);
        intern_words();
        clear_run_flag(RF_BUSY);
        set_run_flag(RF_RUNNING);
        clear_run_flag(RF_LITERAL);
    }
    void TearDown() override {
        program_files_stop();
        files_stop();
        free_configuration();
        cache_destroy(record_cache());
        cache_destroy(string_cache());
        words() = Words{};
        forget_frames();
        disconnect_layers();
        platform::stop_platform();
        memory_reset_for_tests();
    }
    // The code of the pending error (0 when none), and clear it.
    int take_error() {
        int code = (run().flags & RF_ERROR_PENDING) ? error_state().code : 0;
        clear_run_flag(RF_ERROR_PENDING);
        error_state().code = 0;
        return code;
    }
};

}  // namespace kelp::testing
