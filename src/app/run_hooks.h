// The steps of start-up, reset and shutdown that belong to other subsystems. The run loop calls
// them in its fixed order; install_run_hooks() connects each to the subsystem that performs it.
#pragma once

#include <string>
#include <vector>

namespace kelp {

struct RunHooks {
    // start-up
    void (*start_files)() = nullptr;                 // file transfer buffers
    void (*read_configuration)() = nullptr;          // the INI file
    void (*name_swap_file)() = nullptr;
    void (*create_host_window)() = nullptr;
    void (*reset_file_list)() = nullptr;             // swap file = file 1
    void (*enter_name_tables)() = nullptr;           // modules, built-in classes, built-in table
    void (*push_first_frame)() = nullptr;
    void (*add_startup_events)() = nullptr;          // "trace" and "error"
    // the command line and the run
    bool (*load_class_file)(const std::string& name, int level) = nullptr;   // Kelp:File
    void (*rebuild_swap_file)() = nullptr;           // Kelp:Rebuild
    void (*pin_first_class_file)() = nullptr;
    std::string (*class_file_name)(int file) = nullptr;
    void (*run_start)(const std::string& cls, const std::vector<std::string>& params) = nullptr;
    void (*debugger_start)() = nullptr;
    // jobs and levels
    void (*pop_all_frames)(int job) = nullptr;
    void (*release_level)(int level) = nullptr;      // windows, events, data and class files
    void (*save_job_windows)(int job) = nullptr;
    void (*repaint_job_windows)(int job) = nullptr;
    void (*reestablish_method)() = nullptr;
    void (*close_edited_input)() = nullptr;
    void (*write_back_globals)() = nullptr;
    // flush and shutdown
    void (*flush)(char mode) = nullptr;
    void (*change_to_start_directory)() = nullptr;
    void (*close_everything)() = nullptr;            // data files, class files, swap file, tables
    void (*free_configuration)() = nullptr;          // the INI buffers and the instance lock
    void (*stop_files)() = nullptr;                  // program files freed, transfer buffer freed
    void (*write_memory_listing)() = nullptr;
};

RunHooks& run_hooks();
// Connects every hook to the subsystem that performs it.
void install_run_hooks();

}  // namespace kelp
