#include "app/run_hooks.h"

#include "interp/class_files.h"
#include "base/config.h"
#include "base/errors.h"
#include "interp/globals.h"
#include "interp/interp_hooks.h"
#include "app/interp_setup.h"
#include "interp/method_lookup.h"
#include "interp/stack.h"
#include "lib/ini.h"
#include "lib/system_info.h"
#include "object/array.h"
#include "object/deletion.h"
#include "object/global_variables.h"
#include "base/memory.h"
#include "object/text.h"
#include "object/writing.h"
#include "object/class_indexes.h"
#include "store/program_files.h"
#include "persist/flush.h"
#include "store/index_key.h"
#include "store/node_cache.h"
#include "store/os_file.h"
#include "persist/pack.h"
#include "store/record_file.h"

namespace kelp {

namespace {

// What a popped stack frame or a reset releases at its level, besides its events and windows.
void close_data_files(int level) { leave_file_level(static_cast<uint16_t>(level < 0 ? 0 : level)); }

void start_files() {
    files_start();
    file_buffers_start();
}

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
    h.start_files = start_files;
    h.read_configuration = read_configuration;
    h.name_swap_file = name_swap_file;
    h.reset_file_list = reset_file_list;
    h.class_file_name = [](int file) {
        Extent* x = extent_by_number(static_cast<uint16_t>(file));
        return x ? x->name : std::string();
    };
    // The record files, the swap file deleted (program files and the transfer buffer go with
    // stop_files after this).
    h.close_everything = [] { release_file_list(false); };
    h.free_configuration = free_configuration;
    h.stop_files = stop_files;
    // With "Mem Status" on, the blocks still live at shutdown are listed in "kelpinfo.lst" in
    // the directory the run started in (nothing is written when no block is live).
    h.write_memory_listing = [] {
        if (config().mem_status()) write_memory_listing("kelpinfo.lst");
    };
    // The file library lets the record file list close a file it is about to delete or rename,
    // and give every handle back when it must.
    file_name_closers().record_file = [](const std::string& dos_name) {
        close_record_file_by_name(dos_name.c_str(), true);
    };
    file_name_closers().all_record_files = close_all_record_files;
    set_class_file_counter(class_file_count);
    // The structure writer (and object deletion) keep the class indexes of what they write.
    // The command line's -r rebuilds the class file it loaded.
    install_pack_hooks();
    // The global variables structure holds the interpreter's globals and is written back at
    // the reset between runs.
    h.write_back_globals = write_back_globals;
    // A key naming a never-written object, or an object of another file, is written or copied
    // into the index's file first, so that it never reads back as another record.
    index_hooks().place_key_object = place_key_object;
    // Methods are found in the class files; a program named on the command line is opened as
    // Kelp:File opens it; the class directory goes with the list of open record files.
    install_class_files();
    // The interpreter core: name tables, frames, events, the start of the program (it releases
    // a level's data files and class files through these).
    interp_hooks().close_data_files = close_data_files;
    interp_hooks().leave_class_files = leave_class_file_level;
    install_interpreter();
    // Object deletion: the reference checks and the release of what a cleared object owned; the
    // flush on the memory check's request, at the reset between runs and at shutdown.
    install_deletion_hooks();
    install_flush();
    flush_hooks().clear_method_locations = [] {
        for (Extent* x = file_list_head(); x; x = x->next) clear_method_locations(x->number);
    };
}

}  // namespace kelp
