#include "interp/run_hooks.h"

#include "interp/system_info.h"
#include "store/node_cache.h"
#include "store/os_file.h"
#include "store/record_file.h"

namespace kelp {

RunHooks& run_hooks() {
    static RunHooks hooks;
    return hooks;
}

void install_run_hooks() {
    RunHooks& h = run_hooks();
    h.start_files = [] {
        files_start();
        file_buffers_start();
    };
    h.name_swap_file = name_swap_file;
    h.reset_file_list = reset_file_list;
    h.release_level = [](int level) { leave_file_level(level); };
    h.class_file_name = [](int file) {
        Extent* x = extent_by_number(static_cast<uint16_t>(file));
        return x ? x->name : std::string();
    };
    h.close_everything = [] {
        release_file_list(false);
        files_stop();
    };
    // The file library lets the record file list close a file it is about to delete or rename.
    file_name_closers().record_file = [](const std::string& dos_name) {
        close_record_file_by_name(dos_name.c_str(), true);
    };
    set_class_file_counter(class_file_count);
}

}  // namespace kelp
