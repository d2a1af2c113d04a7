// The file list of Extents, the level entries of class files, and the swap file.
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "base/errors.h"
#include "base/run_state.h"
#include "base/memory.h"
#include "store/node_cache.h"
#include "store/record_file.h"
#include "store/record_io.h"
#include "store/record_pages.h"
#include "store/object_model_link.h"

namespace kelp {

namespace {

// A job's class file opened at a stack level (buffer tag "Add Extent"); one stack, newest first.
struct LevelEntry {
    // Negative levels are stored as 0.
    uint16_t level;
    uint8_t job;
    uint16_t file;
    LevelEntry* next;
};

Extent* g_head = nullptr;
// Goes up when an Extent is added, when its closing mark is set or taken off, and when a list that
// is not empty is released. Moving an Extent to the front does not count.
uint32_t g_list_changes = 0;   // see file_list_changes
LevelEntry* g_levels = nullptr;
// The last file number given out. Numbers start at 1 after a reset, since 0 stands for no file.
uint16_t g_counter = 0;
std::string g_swap_name;
std::string g_swap_host;

bool same_name(const std::string& a, const std::string& b) { return name_equal(a.c_str(), b.c_str()); }
// While no swap file is named this is false for every Extent, so an empty name can never match.
bool is_swap_file(const Extent* x) { return !g_swap_name.empty() && same_name(x->name, g_swap_name); }

// far_alloc gives raw storage, so the Extent is constructed in place. The caller links it into the
// list and numbers it.
Extent* new_extent(const std::string& name, const std::string& host) {
    void* block = far_alloc(sizeof(Extent), "Extent");
    if (!block) return nullptr;
    Extent* x = new (block) Extent;
    x->name = name;
    x->host = host;
    x->header.init_new();
    return x;
}

// The counterpart of new_extent: the destructor is run by hand because far_free only releases the
// block. The Extent must already be closed and out of the list.
void free_extent(Extent* x) {
    x->~Extent();
    far_free("Extent", x);
}

std::string number_text(uint32_t n) { return std::to_string(n); }

}  // namespace

Extent* file_list_head() { return g_head; }
uint32_t file_list_changes() { return g_list_changes; }
const std::string& swap_file_name() { return g_swap_name; }

Extent* extent_by_number(uint16_t number) {
    for (Extent* x = g_head; x; x = x->next)
        if (x->number == number) return x;
    return nullptr;
}

// A reference with file 0 and datum 0 is bound to the current file, and that number is written
// into the reference itself. File 0 with a datum is inconsistent: it is reported and gives null.
Extent* file_of(Value* ref) {
    if (!g_head || !ref) return nullptr;
    if (ref->file() == 0) {
        if (ref->datum() != 0) {
            consistency_report(20107, number_text(ref->datum()).c_str());
            return nullptr;
        }
        ref->set_file(current_file_number());
    }
    Extent* x = extent_by_number(ref->file());
    if (!x) raise_error(106, number_text(ref->file()).c_str(), "not found");
    return x;
}

// Brings the current job's file to the head of the list, which current_file relies on. With the
// list 3, 2, 1 and current number 1, the order becomes 1, 3, 2. Other Extents keep their relative
// order, and an empty list is left alone.
void select_current_file() {
    uint16_t number = current_file_number();
    if (!g_head || g_head->number == number) return;
    Extent* prev = g_head;
    for (Extent* x = g_head->next; x; prev = x, x = x->next) {
        if (x->number == number) {
            prev->next = x->next;
            x->next = g_head;
            g_head = x;
            return;
        }
    }
    raise_error(114, number_text(number).c_str(), "not found");
    // If raise_error returns, the job falls back to the file at the head, so its number names a
    // listed file again.
    run().job().class_file = g_head->number;
}

Extent* current_file() {
    select_current_file();
    return current_file_number() == 0 ? nullptr : g_head;
}

// Pops the current job's entries from the top of the stack down to the given level, stopping at
// the first entry of another job or of a lower level. With entries at levels 5, 3 and 1, leaving
// level 3 drops 5 and 3 and makes the file of level 1 current. The Extents themselves stay listed
// and are not closed.
void leave_class_file_level(int level) {
    uint8_t job = static_cast<uint8_t>(run().current_job);
    while (g_levels && g_levels->job == job && g_levels->level >= level) {
        LevelEntry* e = g_levels;
        g_levels = e->next;
        far_free("Add Extent", e);
    }
    if (g_levels) {
        // Nothing to do when that file is the job's current one and heads the list already
        // (leaving a level that opened no class file).
        uint16_t& current = run().job().class_file;
        if (current == g_levels->file && (!g_head || g_head->number == current)) return;
        current = g_levels->file;
        select_current_file();
    }
}

namespace {

// Adds the file of that canonical name and host path (see add_class_file).
bool add_resolved(int level, bool temporary, const std::string& canonical, const std::string& host) {
    // Drops this job's entries at this level or deeper from the top of the stack first, so opening
    // another class file at the same level replaces the earlier entry instead of piling up. This
    // has happened even when an allocation below fails.
    leave_class_file_level(level);
    LevelEntry* entry = static_cast<LevelEntry*>(far_alloc(sizeof(LevelEntry), "Add Extent"));
    if (!entry) return false;
    entry->level = static_cast<uint16_t>(level < 0 ? 0 : level);
    entry->job = static_cast<uint8_t>(run().current_job);
    Extent* x = g_head;
    while (x && !same_name(x->name, canonical)) x = x->next;
    // True only for a newly listed Extent. False therefore means either that the file was already
    // listed, in which case it still becomes current, or that memory ran out.
    bool added = false;
    if (!x) {
        // A temporary file starts empty (the swap file keeps what it holds across resets).
        if (temporary && !(same_name(canonical, g_swap_name))) record_io_delete(canonical, host);
        x = new_extent(canonical, host);
        if (!x) {
            far_free("Add Extent", entry);
            return false;
        }
        x->next = g_head;
        g_head = x;
        ++g_list_changes;
        if (temporary) x->state |= EX_TEMPORARY;
        x->number = ++g_counter;
        for (Job& j : run().jobs) {
            // Jobs without a file of their own choice follow the first files added. After a reset
            // the swap file, if named, gets number 1 and jobs at 0 move to 1; the next file gets 2
            // and jobs at 1 move to 2. File 3 then leaves them at 2. If the 16-bit counter wraps
            // to 0, every job is set to no file.
            if (g_counter == 0) j.class_file = 0;
            else if (j.class_file < 2) j.class_file = g_counter;
        }
        added = true;
    }
    if (x->state & EX_CLOSING) ++g_list_changes;
    // A file closed by name stays listed with this mark; adding it again brings the same Extent,
    // and its number, back into use.
    x->state &= static_cast<uint16_t>(~EX_CLOSING);
    entry->file = x->number;
    entry->next = g_levels;
    g_levels = entry;
    run().job().class_file = x->number;
    // An Extent found further down the list has not been moved yet, so this puts it at the head.
    select_current_file();
    return added;
}

}  // namespace

bool add_class_file(int level, bool temporary, const char* name) {
    if (!name || !*name) return false;
    std::string canonical, host;
    if (!record_io_full_name(name, &canonical, &host)) return false;
    return add_resolved(level, temporary, canonical, host);
}

bool add_class_file(int level, bool temporary, const DosName& name) {
    if (!name.valid()) return false;
    return add_resolved(level, temporary, name.dos, name.host);
}

void ensure_open_by_name(const char* name) {
    std::string canonical, host;
    if (!record_io_full_name(name, &canonical, &host)) return;
    for (Extent* x = g_head; x; x = x->next)
        if (same_name(x->name, canonical)) open_extent(x);
}

// Only looks the file up: it does not open an Extent, unlike ensure_open_by_name.
OpenFile* open_file_by_name(const char* name) {
    std::string canonical, host;
    if (!record_io_full_name(name, &canonical, &host)) return nullptr;
    for (Extent* x = g_head; x; x = x->next)
        if (same_name(x->name, canonical)) return x->file;
    return nullptr;
}

void close_record_file_by_name(const char* name, bool forget_references) {
    std::string canonical, host;
    if (record_io_full_name(name, &canonical, &host)) close_record_files_named(canonical, forget_references);
}

void close_record_files_named(const std::string& canonical, bool forget_references) {
    for (Extent* x = g_head; x; x = x->next) {
        if (!same_name(x->name, canonical)) continue;
        if (!is_swap_file(x) && forget_references) {
            // Cached nodes are written back while the file can still take them, before references
            // to its number are swept and the Extent is closed. The swap file skips both steps.
            node_cache_write_back_all_and_clear();
            if (object_model_link().sweep_file_references) object_model_link().sweep_file_references(x->number);
        }
        close_extent(x);
        // The Extent is kept in the list, so its number stays taken and add_resolved can revive
        // it.
        x->state |= EX_CLOSING;
        ++g_list_changes;
    }
}

void write_back_record_files_named(const std::string& canonical) {
    for (Extent* x = g_head; x; x = x->next)
        if ((x->state & EX_OPEN) && written_back_extent(x) && pages_pending(x) && same_name(x->name, canonical))
            pages_commit(x);
}

void close_all_record_files() {
    for (Extent* x = g_head; x; x = x->next) close_extent(x);
}

// Counts listed files whether open or not, including those marked as closing.
int class_file_count() {
    int n = 0;
    for (Extent* x = g_head; x; x = x->next)
        if (!is_swap_file(x)) ++n;
    return n;
}

// Sets the name that is_swap_file compares with, so it has to run before reset_file_list, which
// lists the swap file only when it has a name. For process 4242 joining others, the name ends in
// "swapfile.4242.klp".
void name_swap_file() {
    file_buffers_start();
    std::string given = record_ram_disk();
    // Every interpreter deletes its swap file at start-up and at shutdown: in multi-user mode
    // an interpreter that joins others running in the same directory takes a swap file of its
    // own, or it would delete and then share theirs.
    if (record_multiuser() && !record_io_instance_alone()) given += "swapfile." + std::to_string(getpid()) + ".klp";
    else given += "swapfile.klp";
    g_swap_name.clear();
    g_swap_host.clear();
    if (!record_io_full_name(given.c_str(), &g_swap_name, &g_swap_host)) return;
    record_io_delete(g_swap_name, g_swap_host);
}

// With keep_swap the swap file stays on disk, but its Extent is freed like the others;
// reset_file_list then lists it anew.
void release_file_list(bool keep_swap) {
    if (g_head) ++g_list_changes;
    while (g_head) {
        Extent* x = g_head;
        close_extent(x);
        g_head = x->next;
        // Temporary files are deleted after closing and before free_extent, which destroys the
        // name and host strings used here.
        if ((x->state & EX_TEMPORARY) && !(keep_swap && is_swap_file(x))) record_io_delete(x->name, x->host);
        free_extent(x);
    }
    while (g_levels) {
        LevelEntry* e = g_levels;
        g_levels = e->next;
        far_free("Add Extent", e);
    }
    // The transfer buffer belongs to the file layer, which frees it when it stops.
    if (!keep_swap) {
        file_buffers_release();
        forget_damaged_record_files();
    }
}

// The counter goes back to 0 before the swap file is added, so that file gets number 1 again.
// Zeroing the jobs' numbers lets add_resolved assign them afresh.
void reset_file_list() {
    file_buffers_start();
    release_file_list(true);
    g_counter = 0;
    for (Job& j : run().jobs) j.class_file = 0;
    if (!g_swap_name.empty()) add_resolved(0, true, g_swap_name, g_swap_host);
    grow_record_area(6000);
}

}  // namespace kelp
