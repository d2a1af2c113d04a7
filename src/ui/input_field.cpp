/*
 * Lets the user edit a value inside a rectangle of a text window: a single row bound to a variable
 * or path, or several rows over the lines of a text. open_field binds and places the field,
 * edit_field reads keys until one ends the editing, and free_field saves and drops it. The line
 * under the cursor lives in the field's buffer, and `changed` says it differs from the bound
 * value; commit_line writes it back and load_buffer reads it anew, so a commit must come before
 * the current line changes. Commits and bindings can evaluate program code, so many functions
 * fetch w.input again afterwards.
 */
#include "ui/input_field.h"
#include "ui/window_block.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/config.h"
#include "interp/operators.h"
#include "interp/text_eval.h"
#include "interp/tracing.h"
#include "lib/conversions.h"
#include "lib/datetime.h"
#include "object/text.h"
#include "object/value_access.h"
#include "object/writing.h"
#include "ui/host_window.h"
#include "ui/key_names.h"
#include "ui/key_reading.h"
#include "ui/text_window.h"
#include "ui/window_output.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

constexpr uint16_t kSwapFile = 1;
// A line of a field holds no more characters than a line of a text.
constexpr int kLongestLine = static_cast<int>(kMaxLineLength);
// The variable an assignment to a field path takes its value from.
constexpr const char* kValueName = "kelp_field_value";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// This only filters single characters; whether they form a date or number is left to the
// conversion in commit_line. A space is refused in both typed kinds.
bool accepts(char type, char c) {
    if (type == 'd') return is_digit(c) || c == '-' || c == '/' || c == '.';
    if (type == 'n') return is_digit(c) || c == '.' || c == ',';
    return true;
}

// A value that fails this test is taken by open_field as a path in text form, which is evaluated
// at each access.
bool is_reference(const Value* v) {
    return v && (v->type() == T_VARREF || (v->is_object_type() && v->len() > 32));
}

// A built-in of the libraries called with one or two arguments.
Value* call(BuiltinFn fn, const Value* a, const Value* b = nullptr) {
    // Built-ins take an array of argument slots, so the unused ones are set to null here. The
    // callers copy the result out at once and do not keep the pointer.
    Value* args[10] = {};
    args[0] = const_cast<Value*>(a);
    args[1] = const_cast<Value*>(b);
    return fn(args);
}

// Only trailing spaces go; indentation at the start of a line is kept.
std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The fields edit the lines of a text when they have several rows or edit the window's text.
bool edits_text(const InputField& f) { return f.multi() || f.window_text; }

// The first line of the edited text that the field's line 0 is: the window's text shows the
// lines after its definition.
size_t first_line(const TextWindow& w, const InputField& f) { return f.window_text ? w.rest_line : 0; }

// Looks in a fixed order: the window's own text, the text remembered in f.text for a field of
// several rows, the path, then the reference. f.text spares evaluating the path at each access,
// and has to be cleared whenever the binding may name another text.
Value bound_value(TextWindow& w, const InputField& f) {
    Value v{};
    if (f.window_text) {
        copy_value(&v, &w.text);
        return v;
    }
    if (f.multi() && f.text.datum() != 0) {
        copy_value(&v, &f.text);
        return v;
    }
    if (!f.path.empty()) {
        Value r{};
        eval_string_as_line(f.path.c_str(), &r);
        deref_value(&r, &v);
        return v;
    }
    deref_value(&f.reference, &v);
    return v;
}

void assign_bound(TextWindow& w, const InputField& f, const Value& v) {
    if (f.window_text) {
        copy_value(&w.text, &v);
        // A text still linked to memory is stored before the structure gets it, so w.text and the
        // structure's "text" field hold the same stored value.
        if (w.text.memlink()) make_stored(kSwapFile, &w.text);
        set_structure_field(w, "text", w.text);
        return;
    }
    if (!f.path.empty()) {
        // The value travels as a variable and not as written-out text: for the path a.b the line
        // is "a.b = kelp_field_value", so no quoting of its contents is needed.
        std::string line = f.path + " = " + kValueName;
        Value r{};
        eval_string_with_variable(line.c_str(), kValueName, &v, &r);
        return;
    }
    assign_through(&f.reference, &v);
}

// The display form of a single-row field's value: a date text, or with a format when only
// shown, or its text.
std::string display_text(const InputField& f, const Value& v, bool shown) {
    if (is_null(&v)) return std::string();
    if (f.type == 'd') {
        Value* r = call(date_str, &v);
        return r ? text_copy(r) : std::string();
    }
    // The format is applied only for showing. While editing, the plain text is used, so that what
    // gets saved is converted from an unformatted value.
    if (shown && !f.format.empty()) {
        Value format{};
        stoklong_plain(f.format.c_str(), &format);
        Value* r = call(to_str, &v, &format);
        return r ? text_copy(r) : std::string();
    }
    // Of a text value, a single-row field shows just the line the value points at.
    if (v.type() == T_TEXT) {
        Image* line = text_object_of(&v);
        return line ? text_line_of(line) : std::string();
    }
    return text_copy(&v);
}

// The text the field edits (line 0's image); a value that is no text is replaced by a new text
// of its display form first. None when there is no text to be had.
Image* edited_text(TextWindow& w, InputField& f) {
    Value v = bound_value(w, f);
    if (v.type() == T_TEXT && v.datum() != 0) {
        // A text known only in memory is stored first (its lines are then inserted and deleted
        // on its blocks), and the binding given its stored form.
        if (v.memlink()) {
            make_stored(kSwapFile, &v);
            assign_bound(w, f, v);
            // Cleared so that bound_value goes back to the binding; otherwise a field of several
            // rows would get the old remembered value again.
            f.text.clear();
            v = bound_value(w, f);
        }
        if (f.multi() && !f.window_text) copy_value(&f.text, &v);
        return text_object_of(&v);
    }
    // A number, date or null becomes a text of one line here, and the binding is changed to that
    // text even if the user types nothing.
    Value* made = text_of_file_lines({display_text(f, v, false)});
    if (!made) return nullptr;
    Value t{};
    copy_value(&t, made);
    assign_bound(w, f, t);
    f.text.clear();
    v = bound_value(w, f);
    if (f.multi() && !f.window_text && v.type() == T_TEXT && v.datum() != 0) copy_value(&f.text, &v);
    // The assignment may not have taken hold, so the value is read back through the binding and
    // checked before its image is handed out.
    return v.type() == T_TEXT && v.datum() != 0 ? text_object_of(&v) : nullptr;
}

Image* edited_line(TextWindow& w, InputField& f, int n, bool extend) {
    Image* text = edited_text(w, f);
    if (!text) return nullptr;
    int64_t at = static_cast<int64_t>(first_line(w, f)) + n;
    return extend ? text_line_extending(text, at) : text_line(text, static_cast<uint32_t>(at));
}

void set_text_line(TextWindow& w, InputField& f, int n, const std::string& s) {
    if (Image* line = edited_line(w, f, n, true)) {
        set_line_text(line, s.data(), s.size());
        mark_text_changed(line);
    }
}

// Inserts (n > 0) or deletes (n < 0) lines of the edited text at line `at`.
void insert_delete_text_lines(TextWindow& w, InputField& f, int at, int n) {
    if (n == 0) return;
    // An insertion may lie past the end, so the text is extended up to that line; a deletion of a
    // line that does not exist does nothing.
    Image* line = edited_line(w, f, at, n > 0);
    if (!line) return;
    insert_delete_lines(line, n);
    if (Image* first = edited_text(w, f)) mark_text_changed(first);
    // Block marks are kept by line number, so they have to be moved along with the lines, like the
    // breakpoints below.
    shift_block_marks(w, at, n);
    // The debugger's breakpoints on the lines below move with them.
    if (line_breakpoint_count() > 0) {
        Value text = bound_value(w, f);
        shift_line_breakpoints(&text, static_cast<int>(first_line(w, f)) + at, n);
    }
}

// Overwrites the buffer and clears `changed`, so typing that was not committed is lost; callers
// that want to keep it call commit_line first.
void load_buffer(TextWindow& w, InputField& f) {
    f.buffer = field_line_text(w, f.line);
    f.changed = false;
}

uint8_t field_attr(const TextWindow& w, bool editing) { return type_colour(w.host.type, editing ? CLR_BOLD : CLR_HIGH); }

// One row of the field: the line from the column offset on, cut or padded to the width; in a
// field of several rows of a magic window, a continuation's '&' is not shown.
void draw_row(TextWindow& w, const InputField& f, int r, const std::string& line, uint8_t attr) {
    // With column offset 5, "hello world" shows from " world" on; a line no longer than the offset
    // shows as blanks.
    std::string shown = static_cast<size_t>(f.col_offset) < line.size() ? line.substr(static_cast<size_t>(f.col_offset)) : "";
    if (f.multi() && w.magic && !line.empty() && line.back() == '&' && !shown.empty()) shown.pop_back();
    shown.resize(static_cast<size_t>(f.width), ' ');
    put_window_cells(w, f.top + r, f.left, shown, attr);
}

void draw_current_row(TextWindow& w, InputField& f) {
    int r = f.line - f.row_offset;
    if (r >= 0 && r < f.rows) draw_row(w, f, r, f.buffer, field_attr(w, f.drawn));
}

void place_cursor(TextWindow& w, const InputField& f, int pos) {
    // Field positions become window cells by adding the origin and taking off the scroll offset:
    // left 10, offset 5 and position 12 give column 17. field_pos does the reverse.
    w.host.cursor_row = f.top + f.line - f.row_offset;
    w.host.cursor_col = f.left + pos - f.col_offset;
    update_caret(w.host);
}

// The line being wrapped: cut at its last space before the field's right edge (or at the edge),
// the cut-off part put in front of the next line when that continued this one, else onto a new
// line; the cursor follows the character just typed.
void wrap_line(TextWindow& w, InputField& f, int pos_after) {
    // Read from the stored text and not from the buffer, because typing may already have
    // overwritten the '&' that marks a continued line.
    std::string before = field_line_text(w, f.line);
    bool continued = !before.empty() && before.back() == '&';
    std::string b = f.buffer;
    if (continued && !b.empty() && b.back() == '&') b.pop_back();
    size_t edge = static_cast<size_t>(f.width + f.col_offset);
    size_t cut = edge >= 1 ? b.rfind(' ', edge - 1) : std::string::npos;
    size_t skip = 1;
    // A line with no space to break at, or only one in its first cell, is cut at the edge, and
    // then no character is skipped.
    if (cut == std::string::npos || cut == 0) {
        cut = std::min(edge, b.size());
        skip = 0;
    }
    std::string first = trimmed(b.substr(0, cut));
    std::string rest = cut + skip <= b.size() ? b.substr(cut + skip) : std::string();
    // With width 10 and "hello worl" typed to position 10, the cut is at 5: "hello" stays, "worl"
    // moves down, and the cursor lands at 10 - 6 = 4, behind the "l".
    int new_pos = std::max(pos_after - static_cast<int>(cut + skip), 0);
    f.buffer = continued ? first + "&" : first;
    f.changed = true;
    // The shortened line must be saved before the next line is touched, as set_field_cursor below
    // loads that line into the same buffer.
    commit_line(w);
    int next = f.line + 1;
    if (continued) {
        Image* line = edited_line(w, f, next, true);
        std::string old = line ? text_line_of(line) : "";
        set_text_line(w, f, next, old.empty() ? rest : trimmed(rest) + " " + old);
    } else {
        // A new line is inserted only when another follows; after the last line, set_text_line
        // extends the text by itself.
        if (next < field_line_count(w)) insert_delete_text_lines(w, f, next, 1);
        set_text_line(w, f, next, rest);
    }
    set_field_cursor(w, next, new_pos);
    draw_field(w, true);
}

}  // namespace

InputField* active_field(TextWindow& w) { return w.input.get(); }

// Worked out from the window's cursor, so it can differ from f.line until set_field_cursor has
// run. This and field_pos need an open field.
int field_line(const TextWindow& w) {
    const InputField& f = *w.input;
    return f.multi() ? w.host.cursor_row - f.top + f.row_offset : 0;
}

int field_pos(const TextWindow& w) {
    const InputField& f = *w.input;
    return std::max(w.host.cursor_col - f.left + f.col_offset, 0);
}

bool cursor_in_field(const TextWindow& w) {
    const InputField* f = w.input.get();
    if (!f) return false;
    int r = w.host.cursor_row, c = w.host.cursor_col;
    // The column just right of the field still counts as inside, since the cursor may stand there
    // after the last cell is typed.
    return r >= f->top && r < f->top + f->rows && c >= f->left && c <= f->left + f->width;
}

// Reads the bound value, so unsaved typing on the current line does not show up here unless
// commit_line ran before.
std::string field_line_text(TextWindow& w, int n) {
    InputField& f = *w.input;
    if (!edits_text(f)) return n == 0 ? display_text(f, bound_value(w, f), false) : std::string();
    Value v = bound_value(w, f);
    if (v.type() != T_TEXT || v.datum() == 0) return n == 0 ? display_text(f, v, false) : std::string();
    std::vector<std::string> lines = text_lines(v, first_line(w, f) + static_cast<size_t>(std::max(n, 0)), 1);
    return lines.empty() ? std::string() : lines[0];
}

Value field_current_line(TextWindow& w) {
    Value v{};
    InputField* f = w.input.get();
    if (!f) return v;
    if (!edits_text(*f)) {
        std::string t = trimmed(f->buffer);
        if (!t.empty()) string_value(t.data(), t.size(), &v);
        return v;
    }
    commit_line(w);
    // Committing can evaluate the field's path, so the field is looked up again before its pointer
    // is used.
    if (!(f = w.input.get())) return v;
    if (Image* line = edited_line(w, *f, f->line, true)) copy_value(&v, &line->head);
    return v;
}

int field_line_count(TextWindow& w) {
    InputField& f = *w.input;
    if (!edits_text(f)) return 1;
    Value v = bound_value(w, f);
    Image* text = v.type() == T_TEXT && v.datum() != 0 ? text_object_of(&v) : nullptr;
    if (!text) return 1;
    int64_t n = static_cast<int64_t>(text_last_index(text)) + 1 - static_cast<int64_t>(first_line(w, f));
    return static_cast<int>(std::max<int64_t>(n, 1));
}

InputField* open_field(TextWindow& w, const FieldRequest& r, bool editing) {
    HostWindow& h = w.host;
    if (h.chars.empty() || h.rows <= 0 || h.width <= 0) return nullptr;
    // The rectangle, held inside the window.
    int top = r.row > 0 ? r.row - 1 : r.row == 0 ? h.cursor_row : 0;
    int left = r.col > 0 ? r.col - 1 : r.col == 0 ? h.cursor_col : 0;
    top = std::clamp(top, 0, h.rows - 1);
    left = std::clamp(left, 0, h.width - 1);
    // A width or row count of zero or less reaches to the window's edge, and a larger one is cut
    // there.
    int width = r.width > 0 ? std::min(r.width, h.width - left) : h.width - left;
    int rows = r.rows > 0 ? std::min(r.rows, h.rows - top) : h.rows - top;

    bool window_text = !r.field || is_null(r.field);

    bool reference = !window_text && is_reference(r.field);
    std::string path = window_text || reference ? std::string() : text_copy(r.field);
    InputField* f = w.input.get();
    // Coming back to the same rectangle and binding keeps the existing field with its scroll
    // offsets, and also its earlier mask, format, flags and type, since those are set only when a
    // field is made.
    bool same = f && f->top == top && f->left == left && f->width == width && f->rows == rows &&
                f->window_text == window_text && f->path == path &&
                (!reference || std::memcmp(&f->reference, r.field, sizeof(Value)) == 0);
    // The old field is saved and dropped before its place is taken, so its pending line is not
    // lost.
    if (f && !same) free_field(w);
    if (!same) {
        w.input = std::make_shared<InputField>();
        f = w.input.get();
        f->top = top;
        f->left = left;
        f->width = width;
        f->rows = rows;
        f->window_text = window_text;
        f->path = path;
        if (reference) copy_value(&f->reference, r.field);
        f->mask = r.mask;
        f->format = r.format;
        f->flags = r.flags.substr(0, 4);
        f->type = r.type;
        // Date and number fields stop typing at the right edge even if the request did not ask for
        // it; the 'w' goes on after the flags are cut to four, so it cannot be cut off.
        if ((f->type == 'd' || f->type == 'n') && !f->stops_at_edge()) f->flags += 'w';
    }
    // Each opening allows edit_field to run the window's "after" method once more.
    f->after_run = false;
    f->after_ok = true;
    f->drawn = editing;
    // The binding may name another text than at the last visit.
    f->text.clear();
    // A cursor outside the rectangle goes to its first cell.
    if (h.cursor_row < f->top || h.cursor_row >= f->top + f->rows || h.cursor_col < f->left ||
        h.cursor_col > f->left + f->width) {
        h.cursor_row = f->top;
        h.cursor_col = f->left;
    }
    if (f->multi() && !edited_text(w, *f)) {
        free_field(w);
        return nullptr;
    }
    f = w.input.get();
    if (!f) return nullptr;
    int line = f->multi() ? h.cursor_row - f->top + f->row_offset : 0;
    // Makes sure the line under the cursor exists, so it can be loaded and later saved even below
    // the end of the text.
    if (f->multi()) edited_line(w, *f, line, true);
    // Set directly before set_field_cursor, which then sees no change of line and has no reason to
    // commit or load again.
    f->line = line;
    load_buffer(w, *f);
    set_field_cursor(w, line, field_pos(w));
    draw_field(w, editing);
    write_input_fields(w);
    return w.input.get();
}

void draw_field(TextWindow& w, bool editing) {
    InputField* f = w.input.get();
    if (!f) return;
    f->drawn = editing;
    uint8_t attr = field_attr(w, editing);
    if (!f->multi()) {
        std::string line = f->buffer;
        // Unsaved typing is shown as typed; the formatted form comes from the bound value and
        // would hide it.
        if (!editing && !f->format.empty() && !f->changed) line = display_text(*f, bound_value(w, *f), true);
        draw_row(w, *f, 0, line, attr);
    } else {
        Value v = bound_value(w, *f);
        std::vector<std::string> lines =
            text_lines(v, first_line(w, *f) + static_cast<size_t>(f->row_offset), static_cast<size_t>(f->rows));
        bool marks = line_breakpoint_count() > 0 && v.type() == T_TEXT;
        for (int r = 0; r < f->rows; ++r) {
            int n = f->row_offset + r;
            const std::string empty;
            // The current line is taken from the buffer, so typing not yet committed stays visible
            // through a redraw. Rows past the end of the text are drawn empty.
            const std::string& line = n == f->line ? f->buffer : r < static_cast<int>(lines.size()) ? lines[r] : empty;
            // A line that carries one of the debugger's breakpoints is shown after "B>".
            Value at = v;
            // Breakpoints are looked up by a value pointing at the line, so a copy of the text
            // value is aimed at each row's line in turn.
            at.set_elem(static_cast<uint16_t>(first_line(w, *f) + static_cast<size_t>(n)));
            if (marks && is_line_breakpoint(&at)) draw_row(w, *f, r, "B>" + line, attr);
            else draw_row(w, *f, r, line, attr);
        }
    }
    update_caret(w.host);
}

void commit_line(TextWindow& w) {
    InputField* f = w.input.get();
    if (!f || !f->changed) return;
    // Cleared before the assignment, so that a commit reached again while it runs finds nothing to
    // save.
    f->changed = false;
    std::string t = trimmed(f->buffer);
    if (edits_text(*f)) {
        set_text_line(w, *f, f->line, t);
        return;
    }
    // A line of nothing but spaces assigns this empty value, and so does a conversion that gives
    // no result.
    Value v{};
    if (!t.empty()) {
        Value s{};
        string_value(t.data(), t.size(), &s);
        if (f->type == 'd' || f->type == 'n') {
            if (Value* r = call(f->type == 'd' ? to_date : to_num, &s)) copy_value(&v, r);
        } else {
            copy_value(&v, &s);
        }
    }
    assign_bound(w, *f, v);
}

// Drops unsaved typing in favour of the bound value; meant for when that value has changed
// underneath the field.
void reload_field(TextWindow& w) {
    InputField* f = w.input.get();
    if (!f) return;
    load_buffer(w, *f);
    draw_field(w, f->drawn);
}

void free_field(TextWindow& w) {
    if (!w.input) return;
    commit_line(w);
    // The cursor is kept on the field object, which edit_field may still hold through its shared
    // pointer after the window has let go of it.
    if (InputField* f = w.input.get()) {
        f->saved_row = w.host.cursor_row;
        f->saved_col = w.host.cursor_col;
    }
    w.input.reset();
    write_input_fields(w);
}

void set_field_cursor(TextWindow& w, int line, int pos) {
    InputField* f = w.input.get();
    if (!f) return;
    line = f->multi() ? std::clamp(line, 0, static_cast<int>(kMaxLineIndex) - 1) : 0;
    pos = std::clamp(pos, 0, kLongestLine - 1);
    if (line != f->line) {
        // The buffer belongs to the old line, so it is saved before f->line moves and the new line
        // is loaded over it.
        commit_line(w);
        f = w.input.get();
        if (!f) return;
        f->line = line;
        load_buffer(w, *f);
    }
    bool redraw = false;
    if (line < f->row_offset) {
        f->row_offset = line;
        redraw = true;
    } else if (line >= f->row_offset + f->rows) {
        // The next line scrolls the view by one; one further away lands in the middle.
        f->row_offset = line == f->row_offset + f->rows ? line - f->rows + 1 : std::max(line - f->rows / 2, 0);
        redraw = true;
    }
    // The cursor may stand just past the last cell of a field that stops typing there.
    int last = f->stops_at_edge() ? f->width : f->width - 1;
    if (pos < f->col_offset) {
        f->col_offset = pos;
        redraw = true;
    } else if (pos - f->col_offset > last) {
        // Scrolls just far enough to keep the cursor in view: width 10 without a stop at the edge
        // gives last = 9, so position 12 moves the offset to 3.
        f->col_offset = pos - last;
        redraw = true;
    }
    if (redraw) draw_field(w, f->drawn);
    place_cursor(w, *f, pos);
}

void move_field_cursor(TextWindow& w, int row, int col) {
    InputField* f = w.input.get();
    if (!f) return;
    // Computed in 64 bits, so that large row or column numbers cannot overflow before they are
    // clamped.
    int64_t line = f->multi() ? static_cast<int64_t>(row) - f->top + f->row_offset : 0;
    int64_t pos = static_cast<int64_t>(col) - f->left + f->col_offset;
    line = std::clamp<int64_t>(line, 0, kMaxLineIndex - 1);
    pos = std::clamp<int64_t>(pos, 0, kLongestLine - 1);
    // Rows past the field scroll it by as many as the cursor went over its edge.
    if (line < f->row_offset || line >= f->row_offset + f->rows) {
        commit_line(w);
        if (!(f = w.input.get())) return;
        f->row_offset = static_cast<int>(line < f->row_offset ? line : line - f->rows + 1);
        draw_field(w, f->drawn);
    }
    set_field_cursor(w, static_cast<int>(line), static_cast<int>(pos));
}

void type_character(TextWindow& w, char c) {
    InputField* f = w.input.get();
    if (!f || !accepts(f->type, c)) return;
    int cell = w.host.cursor_col - f->left;
    if (f->stops_at_edge() && cell >= f->width) return;
    int pos = field_pos(w);
    if (pos >= kLongestLine) return;
    // Typing overwrites and does not insert. Behind the end the gap is filled with spaces: a line
    // of 3 characters typed at position 5 grows to 6.
    if (f->buffer.size() <= static_cast<size_t>(pos)) f->buffer.resize(static_cast<size_t>(pos) + 1, ' ');
    f->buffer[static_cast<size_t>(pos)] = c;
    f->changed = true;
    draw_current_row(w, *f);
    // Typing in the last cell already wraps, unless the window's justification is 'o'; then, as in
    // single-row fields, the cursor just moves on.
    if (f->multi() && w.justification != 'o' && cell + 1 >= f->width) {
        wrap_line(w, *f, pos + 1);
        return;
    }
    set_field_cursor(w, f->line, pos + 1);
}

void replace_in_field(TextWindow& w, int line, int pos, int n, const std::string& text) {
    // Moving there first loads the wanted line into the buffer and saves the one left behind.
    set_field_cursor(w, line, pos);
    InputField* f = w.input.get();
    if (!f) return;
    size_t at = static_cast<size_t>(std::max(pos, 0));
    // erase and insert need a start no greater than the size, so a short line is filled with
    // spaces up to it. A count reaching past the end deletes just to the end.
    if (f->buffer.size() < at) f->buffer.resize(at, ' ');
    f->buffer.erase(at, static_cast<size_t>(std::max(n, 0)));
    f->buffer.insert(at, text);
    if (f->buffer.size() > static_cast<size_t>(kLongestLine)) f->buffer.resize(kLongestLine);
    f->changed = true;
    commit_line(w);
    if (!(f = w.input.get())) return;
    draw_current_row(w, *f);
    set_field_cursor(w, line, std::min(pos + static_cast<int>(text.size()), kLongestLine - 1));
}

void field_insert_chars(TextWindow& w, int n) {
    InputField* f = w.input.get();
    if (!f || n == 0) return;
    size_t pos = static_cast<size_t>(field_pos(w));
    if (n > 0) {
        if (f->buffer.size() < pos) f->buffer.resize(pos, ' ');
        // Insertion is limited to what the longest line still has free, so characters at the end
        // are not pushed out; a full line takes no more.
        size_t room = static_cast<size_t>(kLongestLine) > f->buffer.size() ? kLongestLine - f->buffer.size() : 0;
        f->buffer.insert(pos, std::min(static_cast<size_t>(n), room), ' ');
    } else if (pos < f->buffer.size()) {
        // The count is negated in 64 bits, since the smallest int has no positive counterpart in
        // 32.
        f->buffer.erase(pos, static_cast<size_t>(-static_cast<int64_t>(n)));
    }
    f->changed = true;
    draw_current_row(w, *f);
    update_caret(w.host);
}

void field_delete_chars(TextWindow& w, int n) {
    InputField* f = w.input.get();
    if (!f || n <= 0) return;
    size_t pos = static_cast<size_t>(field_pos(w));
    if (f->multi() && pos >= trimmed(f->buffer).size()) {
        // At the end of a line: the next line joins it.
        if (f->line + 1 >= field_line_count(w)) return;
        std::string next = field_line_text(w, f->line + 1);
        // Spaces between the text and the cursor are kept, so the next line joins exactly at the
        // cursor: "abc" with the cursor at 3 and "def" below become "abcdef".
        f->buffer.resize(pos, ' ');
        f->buffer += next;
        if (f->buffer.size() > static_cast<size_t>(kLongestLine)) f->buffer.resize(kLongestLine);
        f->changed = true;
        // The joined line is stored before the next one is deleted, so its text is never missing
        // from both places.
        commit_line(w);
        insert_delete_text_lines(w, *f, f->line + 1, -1);
        draw_field(w, f->drawn);
        update_caret(w.host);
        return;
    }
    if (pos < f->buffer.size()) f->buffer.erase(pos, static_cast<size_t>(n));
    f->changed = true;
    draw_current_row(w, *f);
    update_caret(w.host);
}

void field_insert_delete_at(TextWindow& w, int at, int n) {
    InputField* f = w.input.get();
    if (!f || n == 0 || !edits_text(*f)) return;
    commit_line(w);
    // A deletion stops at the last line: with 10 lines, at = 8 and n = -5, only 2 are deleted.
    if (n < 0) n = std::max(n, -(field_line_count(w) - at));
    if (n == 0) return;
    // Recorded with the sign turned round: inserting 3 lines is noted as -3, deleting 2 as 2.
    f->inserts.emplace_back(at, -n);
    insert_delete_text_lines(w, *f, at, n);
    // The current line number may now stand for other text, so the buffer is read again. Nothing
    // is drawn here; that is left to the caller.
    load_buffer(w, *f);
}

void field_set_line(TextWindow& w, int n, const std::string& text) {
    InputField* f = w.input.get();
    if (!f || !edits_text(*f)) return;
    commit_line(w);
    set_text_line(w, *f, n, text);
    // The line just set may be the current one, and its old buffer would otherwise be shown and
    // saved over the new text.
    load_buffer(w, *f);
}

void field_insert_lines(TextWindow& w, int n) {
    InputField* f = w.input.get();
    if (!f || n == 0 || !edits_text(*f)) return;
    commit_line(w);
    f->inserts.emplace_back(f->line, -n);
    int pos = field_pos(w);
    // At the start of a line whole lines are inserted or deleted; elsewhere the current line is
    // split or joined at its end.
    if (pos == 0) {
        if (n > 0) {
            insert_delete_text_lines(w, *f, f->line, n);
        } else {
            int left = field_line_count(w) - f->line;
            insert_delete_text_lines(w, *f, f->line, std::max(n, -left));
        }
    } else if (n > 0) {
        // Splitting "hello world" at position 5 leaves "hello" and puts " world" on the next line.
        // With n = 3 the rest goes on the first inserted line and the other two follow it.
        std::string rest = static_cast<size_t>(pos) < f->buffer.size() ? f->buffer.substr(static_cast<size_t>(pos)) : "";
        f->buffer.resize(std::min(f->buffer.size(), static_cast<size_t>(pos)));
        f->changed = true;
        commit_line(w);
        insert_delete_text_lines(w, *f, f->line + 1, n);
        set_text_line(w, *f, f->line + 1, rest);
    } else {
        // Each round appends the next line to the current one and then deletes it, ending early
        // when no line follows. Trailing spaces go before the join, so no space separates the two
        // parts.
        for (int k = 0; k < -n && f->line + 1 < field_line_count(w); ++k) {
            f->buffer = trimmed(f->buffer) + field_line_text(w, f->line + 1);
            if (f->buffer.size() > static_cast<size_t>(kLongestLine)) f->buffer.resize(kLongestLine);
            f->changed = true;
            commit_line(w);
            insert_delete_text_lines(w, *f, f->line + 1, -1);
        }
    }
    load_buffer(w, *f);
    draw_field(w, f->drawn);
    update_caret(w.host);
}

std::string edit_field(TextWindow& w) {
    // Noted before any key is read, because a handler may close the window or open another; the
    // checks below use it before w is relied on again.
    uint32_t serial = w.serial;
    std::string result;
    // A window whose cursor is off gets the line cursor for the editing, and its earlier style is
    // put back at the end.
    char before = set_caret_style(w.host.cursor_style == 'o' ? 'l' : w.host.cursor_style);
    draw_field(w, true);
    // The field being edited, as the key handlers see it (kept by the window while it lives).
    std::shared_ptr<InputField> edited = w.input;
    if (edited) edited->editing = true;
    while (window_still_current(&w, serial) && w.input) {
        // The key handlers read the cursor, the line and the field from the structure.
        sync_live_fields(w);
        update_caret(w.host);
        show_caret(true);
        std::string name;
        KeyRead how = read_key_as_name(&name);
        // No key to be had ends the editing with an empty name. A key already handled goes back to
        // the loop's test, as its handler may have dropped the field.
        if (how == KeyRead::None) break;
        if (!window_still_current(&w, serial) || !w.input) break;
        if (how == KeyRead::Handled) continue;
        if (is_character_key_name(name)) {
            type_character(w, name[0]);
            continue;
        }
        if (name == "space_bar") {
            type_character(w, ' ');
            continue;
        }
        // Any other named key ends the editing and is returned, so the caller decides what it
        // does.
        result = name;
        break;
    }
    if (edited) edited->editing = false;
    // From here on w is used again, so a window closed during the editing must leave before that.
    if (!window_still_open(&w, serial)) return result;
    if (w.input) {
        commit_line(w);
        if (w.input) draw_field(w, false);
    }
    set_caret_style(before);
    if (InputField* f = w.input.get(); f && !f->after_run) {
        // Set before the method runs, so editing the same field again from inside it does not
        // start it a second time; open_field clears it.
        f->after_run = true;
        // "inpaft" is preferred, and "inpafter" runs when the structure has no text for it. The
        // result is kept only if both window and field outlived the method.
        bool ok = structure_text(w, "inpaft").empty() ? run_window_method(w, "inpafter") : run_window_method(w, "inpaft");
        if (window_still_open(&w, serial) && w.input) w.input->after_ok = ok;
    }
    return result;
}

}  // namespace kelp
