/*
 * Keeps the fields of a window's structure and the window itself in step, in both directions.
 * Going out, write_open_fields and sync_live_fields give the structure its values through
 * set_field, and w.synced remembers what was given last. Coming in, structure_field_changing
 * carries an assignment to the window, while live_element and live_element_added supply a value
 * read from it. The flags g_syncing and g_applying keep one direction from setting off the other.
 * The three hooks act only for the active job's top window, and only while it is in memory.
 */
#include "ui/window_structures.h"

#include <cstring>

#include "interp/text_eval.h"
#include "object/elements.h"
#include "object/value_access.h"
#include "ui/input_field.h"
#include "ui/window_settings.h"

namespace kelp {

namespace {

// The values index kLiveNames, so both lists must keep the same order. LF_NONE comes last because
// it serves both as the number of live fields and as the answer for other names.
enum LiveField : int { LF_CURROW, LF_CURCOL, LF_ROWOFF, LF_COLOFF, LF_MAGIC, LF_FLRCO, LF_ATTR, LF_MSG, LF_NONE };
constexpr const char* kLiveNames[] = {"currow", "curcol", "rowoff", "coloff", "magic", "flrco", "attr", "msg"};

// Set while the window manager itself gives the structure its fields.
bool g_syncing = false;
// Set while an assignment's setting is carried out on the window.
bool g_applying = false;

LiveField live_field_of(const Value* name) {
    // The bounds are one more than the lengths of the shortest and longest live names (msg has 3
    // characters, currow 6), so names of other lengths are turned away before texts are compared.
    if (!name || !name->is_string_type() || name->len() < 4 || name->len() > 7) return LF_NONE;
    const char* t = text_of(name);
    if (!t) return LF_NONE;
    for (int f = 0; f < LF_NONE; ++f)
        if (name_equal(t, kLiveNames[f])) return static_cast<LiveField>(f);
    return LF_NONE;
}

Value text_value(const std::string& text) {
    Value v{};
    stoklong_plain(text.c_str(), &v);
    return v;
}

Value int_value(int n) {
    Value v{};
    itok(&v, n);
    return v;
}

Value live_value(const TextWindow& w, LiveField f) {
    switch (f) {
    case LF_CURROW: return int_value(w.host.cursor_row + 1);
    case LF_CURCOL: return int_value(w.host.cursor_col + 1);
    case LF_ROWOFF: return int_value(w.input ? w.input->row_offset : w.row_offset);
    case LF_COLOFF: return int_value(w.input ? w.input->col_offset : w.col_offset);
    case LF_MAGIC: return int_value(w.magic ? 1 : 0);
    // Program colouring hides the justification: with it on, the field reads 'p' whatever
    // w.justification holds.
    case LF_FLRCO: return text_value(std::string(1, w.program_colours ? 'p' : w.justification));
    case LF_ATTR: return text_value(w.attr_text);
    case LF_MSG: return text_value(w.host.message);
    default: return Value{};
    }
}

// The active job's top window, when s is its structure (the structure of a window is stored, so
// its image is known by the record it came from).
TextWindow* window_of_structure(const Image* s) {
    if (!s) return nullptr;
    std::vector<TextWindow*>& stack = job_windows(active_job());
    if (stack.empty()) return nullptr;
    TextWindow* top = stack.back();
    const Value& ref = top->structure;
    // Number 0 means the structure has no record to be known by; without this test, two structures
    // without one could be taken for each other.
    if (ref.datum() == 0 || top->is_moved_out()) return nullptr;
    const Value& h = s->head;
    if (h.datum() != ref.datum() || h.file() != ref.file() || h.memlink() != ref.memlink()) return nullptr;
    return top;
}

// Writes a field with g_syncing set, so that the hooks below do not take the manager's own write
// for an assignment by the program. The flag is put back to false, not to its former value, so
// these writes must not be nested.
void set_field(TextWindow& w, const char* name, const Value& v) {
    g_syncing = true;
    set_element_value(&w.structure, name, &v);
    g_syncing = false;
}

}  // namespace

void write_open_fields(TextWindow& w) {
    if (is_null(&w.structure)) return;
    set_field(w, "row", int_value(w.host.top + 1));
    set_field(w, "col", int_value(w.host.left + 1));
    set_field(w, "len", int_value(w.host.rows));
    set_field(w, "wid", int_value(w.host.width));
    set_field(w, "type", text_value(w.type_name));
    set_field(w, "title", text_value(w.host.title));
    set_field(w, "text", w.text);
    set_field(w, "level", int_value(w.level));
    // What was given earlier no longer counts, so the live fields are compared with a fresh start.
    w.synced = SyncedFields{};
    sync_live_fields(w);
}

void sync_live_fields(TextWindow& w) {
    // While a window is moved out its message and attribute text are empty, and syncing would hand
    // those empty texts to the structure.
    if (is_null(&w.structure) || w.is_moved_out()) return;
    SyncedFields& s = w.synced;
    bool all = !s.valid;
    // Writes a number only when it differs from the one given last, or when all are due. If
    // cursor_row goes from 4 to 5 in the same column, currow gets 6 and curcol is left alone.
    auto number = [&](int& last, int now, LiveField f) {
        if (!all && last == now) return;
        last = now;
        set_field(w, kLiveNames[f], int_value(now));
    };
    number(s.currow, w.host.cursor_row + 1, LF_CURROW);
    number(s.curcol, w.host.cursor_col + 1, LF_CURCOL);
    number(s.rowoff, w.input ? w.input->row_offset : w.row_offset, LF_ROWOFF);
    number(s.coloff, w.input ? w.input->col_offset : w.col_offset, LF_COLOFF);
    // The line under the cursor of a field is given at every step (its text changes with
    // every key).
    if (w.input) set_field(w, "curline", field_current_line(w));
    if (all || s.magic != w.magic) {
        s.magic = w.magic;
        set_field(w, "magic", live_value(w, LF_MAGIC));
    }
    char flrco = w.program_colours ? 'p' : w.justification;
    if (all || s.flrco != flrco) {
        s.flrco = flrco;
        set_field(w, "flrco", live_value(w, LF_FLRCO));
    }
    if (all || s.attr != w.attr_text) {
        s.attr = w.attr_text;
        set_field(w, "attr", live_value(w, LF_ATTR));
    }
    if (all || s.msg != w.host.message) {
        s.msg = w.host.message;
        set_field(w, "msg", live_value(w, LF_MSG));
    }
    s.valid = true;
}

void set_structure_field(TextWindow& w, const char* name, const Value& v) {
    if (is_null(&w.structure) || w.is_moved_out()) return;
    set_field(w, name, v);
}

void write_input_fields(TextWindow& w) {
    if (is_null(&w.structure) || w.is_moved_out()) return;
    const InputField* f = w.input.get();
    // Places are given 1-based, so 0 cannot be mistaken for the first row or column.
    set_field(w, "inprow", int_value(f ? f->top + 1 : 0));
    set_field(w, "inpcol", int_value(f ? f->left + 1 : 0));
    set_field(w, "inplen", int_value(f ? f->rows : 0));
    set_field(w, "inpwid", int_value(f ? f->width : 0));
    set_field(w, "inpflags", text_value(f ? f->flags : std::string()));
}

void set_mouse_cell(TextWindow& w, int row, int col) {
    // The window keeps the cell even when it has no structure to receive it, so this comes before
    // the test.
    w.mouse_row = row;
    w.mouse_col = col;
    if (is_null(&w.structure) || w.is_moved_out()) return;
    set_field(w, "mouserow", int_value(row));
    set_field(w, "mousecol", int_value(col));
}

std::string structure_text(const TextWindow& w, const char* name) {
    if (is_null(&w.structure)) return {};
    const char* t = element_text(&w.structure, name);
    return t ? t : "";
}

bool run_window_method(TextWindow& w, const char* name) {
    // The method text is copied before it runs, since evaluating it may change the structure it
    // came from.
    std::string method = structure_text(w, name);
    if (method.empty()) return true;
    Value result{};
    eval_string_as_line(method.c_str(), &result);
    return !is_null(&result);
}

Element* live_element(Image* s, const Value* name) {
    LiveField f = live_field_of(name);
    if (f == LF_NONE) return nullptr;
    TextWindow* w = window_of_structure(s);
    if (!w) return nullptr;
    static Element scratch;
    // One static element serves all lookups, so it is cleared to keep nothing of the previous
    // field. A caller that needs two values must copy the first before asking again.
    std::memset(&scratch, 0, sizeof scratch);
    scratch.value = live_value(*w, f);
    copy_value(&scratch.label, name);
    return &scratch;
}

void live_element_added(Image* s, Element* e, const Value* name) {
    // During a sync, set_field brings the value itself, so filling the new element here would be
    // needless.
    if (!e || g_syncing) return;
    LiveField f = live_field_of(name);
    if (f == LF_NONE) return;
    if (TextWindow* w = window_of_structure(s)) e->value = live_value(*w, f);
}

// The element array must not change here (the caller holds the element): the setting goes to
// the window alone, and the structure is given its fields again at the next operation.
void structure_field_changing(Image* s, Element* e, const Value* v) {
    if (g_syncing || g_applying || !e) return;
    LiveField f = live_field_of(&e->label);
    if (f == LF_NONE) return;
    TextWindow* w = window_of_structure(s);
    if (!w) return;
    // Makes the next sync give all live fields, not just changed ones, because the value being
    // assigned may differ from what the window ends up with.
    w->synced.valid = false;
    // A live field assigned while the setting is carried out returns at the guard above instead of
    // starting another setting.
    g_applying = true;
    switch (f) {
    case LF_MAGIC: set_magic(*w, !is_null(v)); break;
    case LF_FLRCO: select_justification(*w, v); break;
    case LF_ATTR: select_attribute(*w, v); break;
    case LF_MSG: set_window_message(*w, v); break;
    // Assigning currow, curcol, rowoff or coloff does not move anything. If the program assigns
    // currow 9 while cursor_row is 2, the next sync puts 3 back.
    default: break;
    }
    g_applying = false;
}

}  // namespace kelp
