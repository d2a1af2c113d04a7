// Start-up to shutdown: the run loop of the process.
#include "interp/startup.h"

#include <cstdio>
#include <cstring>

#include "interp/command_line.h"
#include "base/errors.h"
#include "interp/error_display.h"
#include "interp/globals.h"
#include "app/run_hooks.h"
#include "base/run_state.h"
#include "object/words.h"
#include "object/caches.h"
#include "base/memory.h"
#include "lib/random.h"
#include "store/dos_name.h"
#include "ui/platform/platform.h"
#include "host/system.h"

namespace kelp {

namespace {

RunState g_run;
std::string g_command_line;   // the words after the program path

void set_args_and_path(const std::string* command_line) {
    // Step 16: args = program path, one space, the command line (nothing on a reset).
    std::string args = g_run.program_path.substr(0, 255) + " " + (command_line ? *command_line : std::string());
    set_global_text("args", args.substr(0, 256).c_str());
    // Step 17: path = the current directory.
    set_global_text("path", dos_current_directory().c_str());
    // Step 18: events "trace" and "error" at the current level.
    if (run_hooks().add_startup_events) run_hooks().add_startup_events();
}

void create_caches() {
    uint32_t free_kb = host::system().free_memory_kb();
    uint16_t slots = cache_slot_count(free_kb);
    cache_create(record_cache(), slots);
    cache_create(string_cache(), slots);
}

void run_program() {
    RunHooks& h = run_hooks();
    if (g_run.quit) return;
    if (h.pin_first_class_file) h.pin_first_class_file();
    if (g_run.job().class_file <= 1 || !h.class_file_name) return;
    std::string cls = program_class_name(h.class_file_name(g_run.job().class_file));
    if (global_text("debugfile").empty() && !cls.empty())
        set_global_text("debugfile", (cls.substr(0, 252) + ".K").c_str());
    if (!g_run.stop && h.run_start) {
        std::vector<std::string> words = split_words(global_text("args"));
        // Word 3 onward of args (word 1 is the program path, word 2 the class file).
        std::vector<std::string> params;
        std::vector<std::string> cl = split_words(g_command_line);
        for (size_t i = 1; i < cl.size(); ++i) params.push_back(cl[i]);
        h.run_start(cls, params);
    }
    g_run.job().trace_result.clear();
}

void reset_job(int slot, uint16_t level) {
    Job& j = g_run.jobs[slot];
    if (run_hooks().pop_all_frames) run_hooks().pop_all_frames(slot);
    g_run.stack_level = level;
    j.trace_frame.clear();
    j.trace_window.clear();
}

}  // namespace

RunState& run() { return g_run; }

void initialise(const std::string* command_line) {
    RunHooks& h = run_hooks();
    if (!g_run.initialised) {
        // 1. Memory baseline and reserve.
        memory_startup();
        // 2. The executable's full path.
        g_run.program_path = host::system().program_path();
        // 3-5. Current directory, file transfer buffers, configuration.
        if (h.start_files) h.start_files();
        if (h.read_configuration) h.read_configuration();
        if (g_run.fatal) return;
        // 6. The swap file's name; an old file of that name is deleted.
        if (h.name_swap_file) h.name_swap_file();
        if (g_run.fatal) return;
        // 7. Job slot 0.
        g_run.jobs[0] = Job{};
        g_run.jobs[0].exists = true;
        g_run.current_job = 0;
        // 8. The host window.
        if (h.create_host_window) h.create_host_window();
        // 9. The file list, with the swap file as file 1.
        if (h.reset_file_list) h.reset_file_list();
        // 10-12. Caches, predefined words and name tables while busy.
        set_run_flag(RF_BUSY);
        create_caches();
        intern_words();
        if (h.enter_name_tables) h.enter_name_tables();
        clear_run_flag(RF_BUSY);
        if (g_run.fatal) return;
        // 13. Running; the first frame sits at level 2.
        set_run_flag(RF_RUNNING);
        g_run.stack_level = 1;
        if (h.push_first_frame) h.push_first_frame();
        else g_run.stack_level = 2;
        // 14. Seed the generator with the time of day in hundredths of a second.
        random_seed(host::system().time_of_day_cs());
        // 15.
        g_run.initialised = 1;
    }
    set_args_and_path(command_line);
}

void reset_for_next_run() {
    RunHooks& h = run_hooks();
    if (g_run.jobs[1].exists) {
        int prev = switch_job(1);
        reset_job(1, 1);
        if (h.release_level) h.release_level(g_run.stack_level);
        g_run.stop = 0;
        if (h.push_first_frame) h.push_first_frame();
        switch_job(prev == 1 ? 0 : prev);
        g_run.current_job = 0;
    }
    reset_job(0, 0);
    if (h.write_back_globals) h.write_back_globals();
    if (h.release_level) h.release_level(g_run.stack_level);
    clear_run_flag(RF_EXIT);
    g_run.stop = 0;
    if (h.flush) h.flush('r');
    if (h.reset_file_list) h.reset_file_list();
    if (h.push_first_frame) h.push_first_frame();
    set_args_and_path(nullptr);
}

int switch_job(int n) {
    int before = g_run.current_job;
    if (n >= 2 || n < 0) return before;
    Job& out = g_run.jobs[before];
    out.stop = g_run.stop;
    out.stack_level = g_run.stack_level;
    if (run_hooks().save_job_windows) run_hooks().save_job_windows(before);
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
    if (run_hooks().reestablish_method) run_hooks().reestablish_method();
    if (created && n != 0) {
        g_run.stack_level = 1;
        if (run_hooks().push_first_frame) run_hooks().push_first_frame();
    }
    if (run_hooks().repaint_job_windows) run_hooks().repaint_job_windows(n);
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
    if (run_hooks().close_edited_input) run_hooks().close_edited_input();
    if (g_run.current_job == 1 || !g_run.jobs[1].exists) g_run.quit = 1;
    g_run.flags |= RF_EXIT;
    g_run.stop = 1;
}

Value* kelp_exit(Value* const* args) {
    int code = is_null(args[0]) ? 0 : int_of(args[0]);
    std::string msg, cmd;
    if (const char* t = text_of(args[1])) msg = t;
    if (const char* t = text_of(args[2])) cmd = t;
    request_exit(code, msg.c_str(), cmd.c_str());
    return nullptr;
}

void shutdown() {
    RunHooks& h = run_hooks();
    g_run.stop = 0;
    clear_run_flag(RF_EXIT);
    set_run_flag(RF_SHUTDOWN);
    if (g_run.running() && !g_run.shutdown_done) {
        show_pending_error();
        g_run.shutdown_done = 1;
        g_run.stack_level = 0;
        if (h.change_to_start_directory) h.change_to_start_directory();
        if (h.release_level) h.release_level(0);
        free_error_texts();
        if (h.flush) h.flush('n');
        if (h.close_everything) h.close_everything();
        if (h.stop_files) h.stop_files();
        if (h.free_configuration) h.free_configuration();
        if (h.write_memory_listing) h.write_memory_listing();
    }
    if (!g_run.exit_cmd.empty()) {
        std::string error;
        host::system().launch(g_run.exit_cmd, false, nullptr, &error);
    } else if (!g_run.exit_msg.empty()) {
        if (platform::has_host())
            platform::host().message_box("Message", g_run.exit_msg.substr(0, 255), platform::MessageBoxKind::Ok,
                                         platform::MessageBoxIcon::Exclamation);
    }
    g_run.exit_msg.clear();
    g_run.exit_cmd.clear();
    g_run.quit = 1;
}

int run_interpreter(const std::string& command_line) {
    RunHooks& h = run_hooks();
    g_command_line = command_line;
    initialise(&command_line);
    if (g_run.fatal) {
        shutdown();
        return g_run.exit_code;
    }
    // The command line: class files to load, the rebuild option.
    bool named_program = false;
    bool loaded = false;
    for (const CommandLineLoad& load : plan_command_line(command_line).loads) {
        named_program = true;
        if (h.load_class_file && h.load_class_file(load.name, g_run.stack_level)) loaded = true;
        else if (!h.load_class_file) raise_error(103, load.name.c_str());
        if (g_run.fatal) break;
        if (load.rebuild) {
            if (h.rebuild_swap_file) h.rebuild_swap_file();
            g_run.quit = 1;
        }
    }
    if (!g_run.fatal) run_program();
    if (!g_run.fatal && !g_run.quit && !(g_run.job().class_file >= 2 && !g_run.jobs[1].exists)) {
        if (h.debugger_start) {
            while (!g_run.quit && !g_run.fatal) {
                reset_for_next_run();
                h.debugger_start();
                run_program();
            }
        } else if (!named_program) {
            std::fprintf(stderr, "kelp: no program named; run `kelp PROGRAM.k` (see kelp --help)\n");
        }
    }
    // A program named on the command line that could not be read (with or without -r) is a
    // failed run, whatever the way out.
    if (named_program && !loaded && g_run.exit_code == 0) g_run.exit_code = 1;
    shutdown();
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
    g_command_line.clear();
}

}  // namespace kelp
