// Global run state of the interpreter: run flags, stack level, the quit/stop flags, the two
// job slots, exit code/message/command, and the program path.
#pragma once

#include <cstdint>
#include <string>

#include "base/value.h"
#include "host/attention.h"

namespace kelp {

enum RunFlag : uint16_t {
    RF_RUNNING = 0x0001,
    RF_FLUSH_WANTED = 0x0002,
    RF_BUSY = 0x0004,
    RF_ERROR_PENDING = 0x0008,
    RF_TRACE = 0x0010,
    RF_EXIT = 0x0020,
    RF_NO_MEMCHECK = 0x0040,   // tested with busy: the memory check does nothing
    RF_LITERAL = 0x0100,
    RF_STACKS = 0x0200,        // writing the stacks during a flush
    RF_SPLITTING = 0x0400,     // splitting a line into words
    RF_OWN_FILE = 0x0800,      // string cache returns only strings of the current file
    RF_SHUTDOWN = 0x1000,
    RF_LINE_EDIT = 0x4000,     // lines of a text are being inserted or deleted
    RF_FLUSHED_MEM = 0x8000,
};

struct Job {
    bool exists = false;
    // Window state (text windows): current window, list, count.
    Value current_window{};
    void* window_list = nullptr;
    int window_count = 0;
    void* save_bf = nullptr;
    void* save_st = nullptr;
    void* save_tx = nullptr;
    void* events = nullptr;          // event stack head
    Value stack_top{};               // current stack frame
    Value trace_frame{};             // frame at which the job last stopped for a trace event
    Value trace_window{};
    uint16_t stack_level = 0;
    uint8_t stop = 0;
    uint16_t class_file = 0;         // current class-file number (0/1 only the swap file)
    Value trace_result{};            // the return value set by Return (cleared after `start`)
    // The method being executed (interpreter stack).
    uint8_t at_method_top = 0;       // New is allowed: no built-in but New ran in the frame yet
    uint8_t break_flag = 0;          // Break: ends blocks up to the nearest loop
    uint8_t continue_flag = 0;       // Continue: ends the current pass of the nearest loop
    uint8_t repeat_line = 0;         // a While asks for its line to run again
    uint32_t edit_mark = 0;          // stack level at which a running method's text was edited
    uint8_t last_key_alt_x = 0;      // the job's last key was alt_x_key (message boxes)
    uint8_t trace_step = 0;          // stop before the next line (Trace:On; cleared at every stop)
};

struct RunState {
    uint16_t flags = 0;
    uint16_t stack_level = 0;
    uint8_t quit = 0;
    uint8_t stop = 0;
    uint8_t initialised = 0;
    uint8_t shutdown_done = 0;
    uint8_t fatal = 0;               // a fatal error ended the run
    uint32_t storage_failed = 0;     // record files that could not be written or were found damaged
    // An error was shown that no handler of the program took; the program chose its exit code
    // with Kelp:Exit. A run that had the first without the second ends with status 1.
    uint8_t unhandled_error = 0;
    uint8_t exit_chosen = 0;
    int exit_code = 0;
    std::string exit_msg;            // "Exit Msg"
    std::string exit_cmd;            // "Exit Cmd"
    std::string program_path;        // "KPTH": full path of the executable
    Job jobs[2];
    int current_job = 0;
    uint8_t rebuild_option = 0;
    Value globals{};                 // the global variables structure (Kelp:Global)
    // A bounded run (unit tests and fuzzing; never set by the interpreter itself): when
    // `line_budget_on`, every executed line and every pass of a For loop spends one of
    // `line_budget`, and once none is left the run ends as Kelp:Exit(0) ends it.
    bool line_budget_on = false;
    uint32_t line_budget = 0;

    Job& job() { return jobs[current_job]; }
    bool running() const { return flags & RF_RUNNING; }
    bool exit_requested() const { return flags & RF_EXIT; }
};

RunState& run();
inline bool run_flag(uint16_t f) { return run().flags & f; }
inline void set_run_flag(uint16_t f) { run().flags |= f; }
inline void clear_run_flag(uint16_t f) { run().flags &= static_cast<uint16_t>(~f); }

// The error pending flag, mirrored in the attention word that line boundaries test.
inline void set_error_pending() {
    set_run_flag(RF_ERROR_PENDING);
    host::raise_attention(host::ATTN_ERROR);
}
inline void clear_error_pending() {
    clear_run_flag(RF_ERROR_PENDING);
    host::clear_attention(host::ATTN_ERROR);
}
// A bounded run: every executed line and every pass of a For loop spends one of `lines` (see
// RunState::line_budget); the attention word tells line boundaries.
inline void set_line_budget(uint32_t lines) {
    run().line_budget_on = true;
    run().line_budget = lines;
    host::raise_attention(host::ATTN_BUDGET);
}
inline void end_line_budget() {
    run().line_budget_on = false;
    host::clear_attention(host::ATTN_BUDGET);
}
// A record file could not be written, or was found damaged: the run ends with a non-zero exit
// status, whatever the program made of the error.
inline void note_storage_failure() { ++run().storage_failed; }

// Current file number of the current job.
inline uint16_t current_file_number() { return run().job().class_file; }

}  // namespace kelp
