#include "interp/run_hooks.h"

#include "interp/ini.h"
#include "store/file_library.h"
#include "store/os_file.h"

namespace kelp {

namespace {

// What a popped stack frame or a reset releases at its level.
void release_level(int level) { leave_file_level(static_cast<uint16_t>(level < 0 ? 0 : level)); }

void stop_files() {
    program_files_stop();
    files_stop();
}

}  // namespace

RunHooks& run_hooks() {
    static RunHooks hooks;
    return hooks;
}

void install_run_hooks() {
    RunHooks& h = run_hooks();
    h.start_files = files_start;
    h.read_configuration = read_configuration;
    h.release_level = release_level;
    h.free_configuration = free_configuration;
    h.stop_files = stop_files;
}

}  // namespace kelp
