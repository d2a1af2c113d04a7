// The program file table.
#include "store/program_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/run_state.h"
#include "base/memory.h"
#include "store/file_map.h"
#include "store/record_file.h"

namespace kelp {

namespace {

bool has_letter(const char* mode, char c) { return std::strchr(mode, c) != nullptr; }

// Head of a singly linked list. New entries go in at the front, so a walk meets the newest first,
// and leave_file_level relies on that order.
ProgramFile* g_files = nullptr;

}  // namespace

ProgramFile* program_files() { return g_files; }

// An open file answers with the name it was opened under; a closed one has its path worked out
// from the stored name at the time of the call.
std::string canonical_name(const ProgramFile* pf) {
    if (pf->file) return pf->file->name;
    return full_path(pf->name.c_str());
}

// ---- the program file table ------------------------------------------------------------------

ProgramFile* program_file(const char* name) {
    std::string n = normalise_file_name(name);
    for (ProgramFile* pf = g_files; pf; pf = pf->next)
        if (name_equal(pf->name.c_str(), n.c_str())) return pf;
    // The entry is built by placement new in a far_alloc block, so free_program_file has to run
    // the destructor itself before far_free.
    void* block = far_alloc(sizeof(ProgramFile), "KFile Alloc");
    if (!block) return nullptr;
    ProgramFile* pf = new (block) ProgramFile;
    pf->name = n;
    pf->level = run().stack_level;
    pf->job = static_cast<uint8_t>(run().current_job);
    pf->next = g_files;
    g_files = pf;
    return pf;
}

// A file already open in either mode is left as it is, position included. In another mode it is
// closed with its position saved, and the reopening below seeks back to it.
bool open_program_file(ProgramFile* pf, const char* first_mode, const char* second_mode) {
    if (!pf) return false;
    if (pf->file) {
        if (name_equal(pf->mode, first_mode) || name_equal(pf->mode, second_mode)) return true;
        close_program_file(pf, false);
    }
    OpenFile* f = nullptr;
    const char* mode = nullptr;
    DosName name;
    // If both modes fail the first time, every program and record file is closed and both are
    // tried once more. The files closed on the way keep their table entries and positions.
    for (int attempt = 0; attempt < 2 && !f; ++attempt) {
        name = resolve_file_name(pf->name.c_str());
        // A record file written back through memory is read as what it holds (the swap file).
        if (name.valid()) write_back_record_files_named(name.dos);
        if ((f = file_open_sequential(name, first_mode))) {
            mode = first_mode;
            pf->file = f;
            if (pf->saved_position && !file_is_sequential(f)) file_seek(f, pf->saved_position, 0);
        } else if ((f = file_open_sequential(name, second_mode))) {
            mode = second_mode;
            pf->file = f;
            if (has_letter(mode, 'a') || has_letter(mode, 'w')) pf->saved_position = 0;
            else if (pf->saved_position && !file_is_sequential(f)) file_seek(f, pf->saved_position, 0);
        } else if (attempt == 0) {
            // Closing files can overwrite the system error, so it is kept across the call.
            int err = os_error();
            close_all_files();
            set_os_error(err);
        }
    }
    if (!f) {
        raise_error(123, name.valid() ? name.dos.c_str() : pf->name.c_str());
        return false;
    }
    bounded_copy(pf->mode, mode, sizeof pf->mode);
    pf->ok = 1;
    // Appending writes at the end of what is there.
    if (has_letter(mode, 'a')) file_seek(f, 0, 2);
    return true;
}

void close_program_file(ProgramFile* pf, bool forget_position) {
    if (!pf) return;
    close_map_files(pf);
    if (pf->file) {
        // A file read in order has no position to come back to.
        pf->saved_position = forget_position || file_is_sequential(pf->file) ? 0 : file_position(pf->file);
        // The entry lets go of the handle before it is closed, so it never points at a closed
        // file.
        OpenFile* f = pf->file;
        pf->file = nullptr;
        file_close(f);
    } else if (forget_position) {
        pf->saved_position = 0;
    }
    pf->mode[0] = 0;
    pf->ok = 1;
}

// Closed entries match too: for them the call just resets the saved position to 0.
void close_program_files_named(const std::string& dos_name) {
    for (ProgramFile* pf = g_files; pf; pf = pf->next)
        if (canonical_name(pf) == dos_name) close_program_file(pf, true);
}

void close_all_files() {
    for (ProgramFile* pf = g_files; pf; pf = pf->next) close_program_file(pf, false);
    close_all_record_files();
}

bool free_program_file(ProgramFile* pf) {
    // Walking the links rather than the entries lets the head be unlinked like any other; a null
    // or unlisted pf ends at the null link.
    ProgramFile** link = &g_files;
    while (*link && *link != pf) link = &(*link)->next;
    if (!pf || !*link) {
        raise_error(20122, pf ? pf->name.c_str() : "");
        return false;
    }
    close_program_file(pf, true);
    *link = pf->next;
    free_map(pf);
    pf->~ProgramFile();
    far_free("KFile Free", pf);
    return true;
}

// With entries of the current job at levels 3, 2, 1 from the head, level 2 frees the first two and
// stops at the third. Entries of other jobs are passed over.
void leave_file_level(uint16_t level) {
    uint8_t job = static_cast<uint8_t>(run().current_job);
    ProgramFile* pf = g_files;
    while (pf) {
        // Read first, because freeing pf destroys its link.
        ProgramFile* next = pf->next;
        if (pf->job == job) {
            if (pf->level < level) break;   // the first older entry of the job ends the walk
            free_program_file(pf);
        }
        pf = next;
    }
}

void program_files_stop() {
    while (g_files) free_program_file(g_files);
}

}  // namespace kelp
