#include "persist/pack.h"

#include <string>

#include "base/errors.h"
#include "base/run_state.h"
#include "object/array.h"
#include "object/caches.h"
#include "object/deletion.h"
#include "persist/flush.h"
#include "store/node_cache.h"
#include "store/os_file.h"
#include "persist/pack_reader.h"
#include "persist/pack_writer.h"
#include "persist/progress.h"
#include "store/record_file.h"
#include "base/ui_port.h"
#include "object/frames.h"
#include "object/interpreter_link.h"

namespace kelp {

namespace {


// Whether a frame of either job runs a line of a text of file `file`.
bool file_running(uint16_t file) {
    for (int job = 0; job < 2; ++job) {
        int guard = 0;
        for (Image* f = job_frame(job); f && guard < 65536; f = frame_caller(f), ++guard) {
            const Value* line = frame_line(f);
            if (line && line->is_object_type() && !line->memlink() && line->file() == file) return true;
        }
    }
    return false;
}

// Whether a cache still holds something stored in file `file` (an image, a long string).
bool cached_from(const Cache& c, uint16_t file) {
    for (int32_t i = next_filled_slot(c, 0); i >= 0; i = next_filled_slot(c, static_cast<uint32_t>(i) + 1)) {
        const Value* e = cache_entry(c, static_cast<uint32_t>(i));
        // Short strings hold characters where a record's file number would be.
        if (!e || e->len() <= 8 || e->memlink()) continue;
        if (e->file() == file && e->datum() != 0) return true;
    }
    return false;
}

// Whether a window of either job shows a text of file `file` (a shown text is never cleared).
bool window_shows_file(uint16_t file) {
    for (int job = 0; job < 2; ++job) {
        if (!run().jobs[job].exists) continue;
        for (int w = 0; w < run().jobs[job].window_count; ++w) {
            const Value* t = ui().window_text(job, w);
            if (t && t->type() == T_TEXT && !t->memlink() && t->datum() != 0 && t->file() == file) return true;
        }
    }
    return false;
}

// Every changed object written back and the caches emptied; for a rebuild, the references to
// the file's records cleared from the stacks, the global variables and the windows, and nothing
// of the file left in memory.
bool write_back(uint16_t file, const std::string& name, bool rebuild) {
    flush('r');
    if (long_operation_stopped()) return false;
    if (!rebuild) return true;
    Value x{};
    x.set_file(file);
    // A reference that cannot be cleared, or a window showing a text of the file, keeps it.
    bool held = reference_sweep(&x, RC_CLEAR | RC_ANY_DATUM);
    held = window_check(&x, true) || held;
    if (held || window_shows_file(file) || cached_from(record_cache(), file) || cached_from(string_cache(), file)) {
        raise_error(284, name.c_str());
        return false;
    }
    return !long_operation_stopped();
}

bool pack_or_rebuild(bool rebuild) {
    // An earlier failure is shown first (at the next line boundary); nothing is packed meanwhile.
    if (long_operation_stopped()) return false;
    Extent* x = current_file();
    if (!x || x->number == 1 || !open_extent(x)) {
        raise_error(283);
        return false;
    }
    uint16_t file = x->number;
    std::string name = x->name;
    if (file_running(file)) {
        raise_error(284, name.c_str());
        return false;
    }
    if (!write_back(file, name, rebuild) || !lock_current_file()) return false;
    ui().open_message(((rebuild ? "Rebuilding" : "Packing") + std::string(" File ") + name).c_str());
    bool ok = write_back(file, name, rebuild);
    x = extent_by_number(file);
    if (ok && x) {
        DosName pack = pack_file_name(x);
        Progress progress;
        ok = write_pack_file(x, pack, &progress);
        if (ok && rebuild) {
            ok = rebuild_from_pack(x, pack, &progress);
            // The methods of the file are found again under their new record numbers.
            if (interpreter_link().forget_method_locations) interpreter_link().forget_method_locations(file);
            forget_array_page();
            if (ok) file_delete(pack);
        }
    }
    ui().close_message();
    node_cache_write_back_all();
    unlock_current_file();
    ui().redraw_windows();
    return ok && !long_operation_stopped();
}

Value* kelp_pack(Value* const*) { return pack_current_file() ? result_true() : nullptr; }
Value* kelp_rebuild(Value* const*) { return rebuild_current_file() ? result_true() : nullptr; }

}  // namespace

bool pack_current_file() { return pack_or_rebuild(false); }
bool rebuild_current_file() { return pack_or_rebuild(true); }

const BuiltinEntry kPackBuiltins[] = {
    {"kelp", "pack", kelp_pack, 0},
    {"kelp", "rebuild", kelp_rebuild, 0},
    {nullptr, nullptr, nullptr, 0},
};

}  // namespace kelp
