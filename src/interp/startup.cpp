// Start-up to shutdown: the run loop of the process.
#include "interp/startup.h"

#include <cstdlib>
#include <cstring>

#include "interp/command_line.h"
#include "interp/compiled_method.h"
#include "interp/run_diagnostics.h"
#include "host/attention.h"
#include "host/diagnostics.h"
#include "base/errors.h"
#include "interp/error_display.h"
#include "interp/globals.h"
#include "base/run_state.h"
#include "object/words.h"
#include "object/caches.h"
#include "base/memory.h"
#include "lib/print_devices.h"
#include "lib/random.h"
#include "store/dos_name.h"
#include "ui/platform/platform.h"
#include "host/signals.h"
#include "host/system.h"
#include "base/config.h"
#include "base/ui_port.h"
#include "interp/builtin_table.h"
#include "interp/calls.h"
#include "interp/class_directory.h"
#include "interp/class_files.h"
#include "interp/events.h"
#include "interp/name_table.h"
#include "interp/stack.h"
#include "lib/ini.h"
#include "object/frames.h"
#include "object/global_variables.h"
#include "persist/flush.h"
#include "persist/pack.h"
#include "store/node_cache.h"
#include "store/os_file.h"
#include "store/program_files.h"
#include "store/record_file.h"

namespace kelp {

namespace {

RunState g_run;
std::vector<std::string> g_words;   // the program's words, each as the shell passed it
void (*g_environment_start)() = nullptr;

void set_args_and_path(const std::string* command_line) {
    // Step 16: args = program path, one space, the command line (nothing on a reset).
    std::string args = g_run.program_path.substr(0, 255) + " " + (command_line ? *command_line : std::string());
    set_global_text("args", args.substr(0, 256).c_str());
    // Step 17: path = the current directory.
    set_global_text("path", dos_current_directory().c_str());
    // Step 18: events "trace" and "error" at the current level.
    add_startup_events();
}

void create_caches() {
    uint32_t free_kb = host::system().free_memory_kb();
    uint16_t slots = cache_slot_count(free_kb);
    cache_create(record_cache(), slots);
    cache_create(string_cache(), slots);
}

// The stored name of a class file, "" for none.
std::string class_file_name(int file) {
    Extent* x = extent_by_number(static_cast<uint16_t>(file));
    return x ? x->name : std::string();
}

// Runs the program's start; false when its class has none (nothing ran). The class name goes to
// *cls.
bool run_program(std::string* cls_out = nullptr) {
    if (g_run.quit) return true;
    if (g_run.job().class_file <= 1) return true;
    std::string cls = program_class_name(class_file_name(g_run.job().class_file));
    if (cls_out) *cls_out = cls;
    if (global_text("debugfile").empty() && !cls.empty())
        set_global_text("debugfile", (cls.substr(0, 252) + ".K").c_str());
    bool found = true;
    if (!g_run.stop) {
        std::vector<std::string> words = program_parameters(g_words);
        std::vector<const char*> params;
        for (const std::string& w : words) params.push_back(w.c_str());
        found = run_start_method(cls.c_str(), params.data(), static_cast<int>(params.size()));
    }
    g_run.job().trace_result.clear();
    return found;
}

void reset_job(int slot, uint16_t level) {
    Job& j = g_run.jobs[slot];
    pop_all_frames(slot);
    g_run.stack_level = level;
    j.trace_frame.clear();
    j.trace_window.clear();
}

}  // namespace

RunState& run() { return g_run; }

void set_built_in_environment(void (*start)()) { g_environment_start = start; }

void initialise(const std::string* command_line) {
    if (!g_run.initialised) {
        // 1. Memory baseline and reserve.
        memory_startup();
        // 2. The executable's full path.
        g_run.program_path = host::system().program_path();
        // 3-5. Current directory, file transfer buffers, configuration.
        files_start();
        file_buffers_start();
        read_configuration();
        if (g_run.fatal) return;
        // 6. The swap file's name; an old file of that name is deleted.
        name_swap_file();
        if (g_run.fatal) return;
        // 7. Job slot 0.
        g_run.jobs[0] = Job{};
        g_run.jobs[0].exists = true;
        g_run.current_job = 0;
        // 8. The host window.
        ui().create_host_window();
        // 9. The file list, with the swap file as file 1.
        reset_file_list();
        // 10-12. Caches, predefined words and name tables while busy.
        set_run_flag(RF_BUSY);
        create_caches();
        intern_words();
        enter_name_tables();
        clear_run_flag(RF_BUSY);
        if (g_run.fatal) return;
        // 13. Running; the first frame sits at level 2.
        set_run_flag(RF_RUNNING);
        g_run.stack_level = 1;
        push_first_frame();
        // 14. Seed the generator with the time of day in hundredths of a second.
        random_seed(host::system().time_of_day_cs());
        // 15.
        g_run.initialised = 1;
    }
    set_args_and_path(command_line);
}

void reset_for_next_run() {
    if (g_run.jobs[1].exists) {
        int prev = switch_job(1);
        reset_job(1, 1);
        release_level(g_run.stack_level);
        g_run.stop = 0;
        push_first_frame();
        switch_job(prev == 1 ? 0 : prev);
        g_run.current_job = 0;
    }
    reset_job(0, 0);
    write_back_globals();
    release_level(g_run.stack_level);
    clear_run_flag(RF_EXIT);
    g_run.stop = 0;
    flush('r');
    // The record files go with the sources read from them.
    reset_file_list();
    release_class_directory();
    push_first_frame();
    set_args_and_path(nullptr);
}

int switch_job(int n) {
    int before = g_run.current_job;
    if (n >= 2 || n < 0) return before;
    Job& out = g_run.jobs[before];
    out.stop = g_run.stop;
    out.stack_level = g_run.stack_level;
    ui().save_job_windows(before);
    bool created = !g_run.jobs[n].exists;
    if (created) {
        uint16_t file = out.class_file;
        g_run.jobs[n] = Job{};
        g_run.jobs[n].exists = true;
        g_run.jobs[n].class_file = file;
    }
    g_run.current_job = n;
    Job& in = g_run.jobs[n];
    g_run.stack_level = in.stack_level;
    g_run.stop = in.stop;
    reload_running_frame();
    if (created && n != 0) {
        g_run.stack_level = 1;
        push_first_frame();
    }
    ui().repaint_job_windows(n);
    return before;
}

void request_exit(int code, const char* message, const char* command) {
    g_run.exit_code = code;
    if (message && *message) g_run.exit_msg = message;
    if (command && *command) g_run.exit_cmd = command;
    if (!g_run.running()) {
        shutdown();
        g_run.quit = 1;
        g_run.flags |= RF_EXIT;
        return;
    }
    ui().close_edited_input();
    if (g_run.current_job == 1 || !g_run.jobs[1].exists) g_run.quit = 1;
    g_run.flags |= RF_EXIT;
    g_run.stop = 1;
}

Value* kelp_exit(Value* const* args) {
    int code = is_null(args[0]) ? 0 : int_of(args[0]);
    std::string msg, cmd;
    if (const char* t = text_of(args[1])) msg = t;
    if (const char* t = text_of(args[2])) cmd = t;
    g_run.exit_chosen = 1;
    request_exit(code, msg.c_str(), cmd.c_str());
    return nullptr;
}

void shutdown() {
    g_run.stop = 0;
    clear_run_flag(RF_EXIT);
    set_run_flag(RF_SHUTDOWN);
    if (g_run.running() && !g_run.shutdown_done) {
        show_pending_error();
        g_run.shutdown_done = 1;
        g_run.stack_level = 0;
        release_level(0);
        free_error_texts();
        // Text printed for the print system's printers that no page end sent yet goes now.
        finish_print_jobs();
        flush('n');
        // The record files (the swap file deleted), the sources read from them, the method
        // name tables; then the program's files and the transfer buffer.
        release_file_list(false);
        release_class_directory();
        free_name_tables();
        program_files_stop();
        files_stop();
        free_configuration();
        // With "Mem Status" on, the blocks still live at shutdown are listed in "kelpinfo.lst"
        // in the directory the run started in (nothing is written when no block is live).
        if (config().mem_status()) write_memory_listing("kelpinfo.lst");
    }
    if (!g_run.exit_cmd.empty()) {
        // Started as a program of its own, its words its argument vector (no shell reads it).
        int error_number = 0;
        host::system().launch(host::command_words(g_run.exit_cmd), true, &error_number);
    } else if (!g_run.exit_msg.empty()) {
        if (platform::has_host())
            platform::host().message_box("Message", g_run.exit_msg.substr(0, 255), platform::MessageBoxKind::Ok,
                                         platform::MessageBoxIcon::Exclamation);
    }
    g_run.exit_msg.clear();
    g_run.exit_cmd.clear();
    g_run.quit = 1;
}

int run_interpreter(const std::vector<std::string>& words) {
    g_words = words;
    std::string command_line = join_words(words);
    // KELP_COMPILED=1: methods run from their compiled form; 0: they are walked (how the two
    // are compared on whole programs).
    if (const char* compiled = std::getenv("KELP_COMPILED")) set_compiled_methods(compiled[0] == '1');
    initialise(&command_line);
    if (g_run.fatal) {
        shutdown();
        return g_run.exit_code;
    }
    // The command line: class files to load, the rebuild option.
    bool named_program = false;
    bool loaded = false;
    bool failed = false;   // a file could not be used, a rebuild failed, no start ran
    std::string program_word;
    for (const CommandLineLoad& load : plan_command_line(words).loads) {
        if (!named_program) program_word = load.name;
        named_program = true;
        if (load_program_from_command_line(load.name, g_run.stack_level)) loaded = true;
        else failed = true;
        if (g_run.fatal) break;
        if (load.rebuild) {
            if (!rebuild_current_file()) failed = true;
            g_run.quit = 1;
        }
    }
    // A signal that came while the program was loaded ends the run before it starts.
    bool signalled = false;
    if (host::exit_signal() && !g_run.exit_requested()) {
        request_exit(128 + host::exit_signal(), nullptr, nullptr);
        g_run.quit = 1;
        signalled = true;
    }
    std::string cls;
    if (!g_run.fatal && !signalled && !run_program(&cls) && named_program) {
        // An error of the loading (a damaged file, a method too long) is shown first; a class
        // file found damaged says nothing reliable about the classes it holds, and one refused
        // (another interpreter writes it) was never read.
        if (run_flag(RF_ERROR_PENDING)) show_pending_error();
        Extent* x = extent_by_number(g_run.job().class_file);
        if (!x || (!record_file_damaged(x->name) && !(x->state & EX_REFUSED))) report_missing_start(program_word, cls);
        failed = true;
    }
    if (!g_run.fatal && !g_run.quit && !(g_run.job().class_file >= 2 && !g_run.jobs[1].exists)) {
        if (g_environment_start) {
            while (!g_run.quit && !g_run.fatal) {
                reset_for_next_run();
                g_environment_start();
                run_program();
            }
        } else if (!named_program) {
            host::report("kelp: no program named; run `kelp PROGRAM.k` (see kelp --help)");
        }
    }
    shutdown();
    // A run that failed ends with status 1: a program named on the command line that could not
    // be read or used, a rebuild that failed, a class without start, and an error no handler of
    // the program took, unless the program chose its exit code with Kelp:Exit (Kelp:Exit(0)
    // after an error keeps 0).
    if (g_run.exit_code == 0 && !g_run.exit_chosen && (failed || (named_program && !loaded) || g_run.unhandled_error))
        g_run.exit_code = 1;
    // So is a run in which a record file could not be written or was found damaged (the final
    // flush included), whatever the program made of the error.
    if (g_run.storage_failed && g_run.exit_code == 0) g_run.exit_code = 1;
    host::end_reports();
    return g_run.exit_code;
}

// The program's class name from the stored name of its class file: the base name up to its
// first ".". (Cutting the whole path at its first "." would find a directory's name whenever a
// directory contains a dot, and `start` would never run.)
std::string program_class_name(const std::string& stored_name) {
    size_t slash = stored_name.find_last_of("\\/");
    std::string base = slash == std::string::npos ? stored_name : stored_name.substr(slash + 1);
    size_t dot = base.find('.');
    if (dot != std::string::npos) base.resize(dot);
    return base;
}

void reset_run_state_for_tests() {
    g_run = RunState{};
    g_words.clear();
    // (The interpreter's bits of the attention word stood for the state just cleared.)
    host::clear_attention(host::kInterpreterAttention & ~host::ATTN_TRACE);
}

}  // namespace kelp
