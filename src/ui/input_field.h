// Input fields: a rectangle of the current window in which the user edits a value. One row for
// Line:Inp of height 1 (and Input items), several rows for Text fields. A field is bound to a
// place in the program's data: a reference (a variable, a member of a structure, an array
// element) or a field path such as "List->Name" evaluated as an expression; without either it
// edits the window's own text. Editing works on a copy of the line under the cursor, written
// back to that place when the cursor leaves the line or the field.
//
// A single-row field edits the value itself (a 'd' field shows it as a date text and stores a
// date, an 'n' field a number; both stop typing at the right edge, as the 'w' flag does); a
// field of several rows edits a text, one line per row (a value that is no text is replaced by
// a new text of its display form). The field's cell under the cursor is (cursor row - top row +
// row offset, cursor column - left column + column offset) of the value.
//
// Typing: refused characters ('d': only digits and "-", "/", "."; 'n': only digits, "." and
// ",") are skipped; a character overwrites the one at the cursor; past the right edge a
// single-row field scrolls one column, a field of several rows wraps the line at its last space
// (the cut-off part goes in front of the next line when that line continued this one, whose
// '&' then stays, else onto a new line), unless the window's justification is 'o', when the
// view scrolls right. Lines ending in '&' are one paragraph; with the window's magic flag on
// the '&' is not shown.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/value.h"

namespace kelp {

struct TextWindow;

struct InputField {
    int top = 0, left = 0;          // 0-based in the window
    int width = 0, rows = 1;
    int row_offset = 0, col_offset = 0;
    int saved_row = 0, saved_col = 0;   // the window cursor while the field is released
    bool changed = false;           // the line buffer differs from the line it came from
    bool drawn = false;
    bool after_run = false;         // the after-method ran for this visit
    bool editing = false;           // its editing loop runs (the key handlers move in it)
    bool after_ok = true;           // ... and did not refuse the leaving (false)
    std::string buffer;             // the line being edited
    int line = 0;                   // which line of the edited text the buffer holds
    // The binding: a reference to the place, or a field path, or neither (the window's text,
    // from the line after its definition).
    Value reference{};
    std::string path;
    bool window_text = false;
    // The text a field of several rows edits, once the binding gave it: the lines are read and
    // written through it, so that a key handler running in a frame of its own (where a field
    // path naming the program's variables means nothing) edits the same text.
    Value text{};
    std::vector<std::pair<int, int>> inserts;   // (line, -count) of Line:Ins and Line:Del
    std::string mask, format, flags;
    char type = 0;                  // 'd' date, 'n' number, else text

    bool multi() const { return rows > 1; }
    bool stops_at_edge() const { return flags.find('w') != std::string::npos; }
};

// What opens a field: Line:Inp's and Line:Out's arguments (1-based row and column, 0 keeping
// the cursor's; 0 rows or width: to the window's edge), and an item's mask, format, flags and
// type.
struct FieldRequest {
    const Value* field = nullptr;   // the binding as given (a reference, a field path, or null)
    int row = 0, col = 0, rows = 0, width = 0;
    std::string mask, format, flags;
    char type = 0;
};

// Opens the field of the request in w (the one it has stays when the request names the same
// rectangle; another is committed and freed first) and draws it; none when w has no cells.
// A row or column outside the window is held to its edge.
InputField* open_field(TextWindow& w, const FieldRequest& r, bool editing);
// The window's field, or none.
InputField* active_field(TextWindow& w);
// Draws the field's rows (the current line from the buffer), in the edited colour or the
// shown one; a single-row field only shown is formatted with its format.
void draw_field(TextWindow& w, bool editing);
// Writes the buffer back to the binding when it changed (trailing spaces dropped; converted to
// a date or a number by type in a single-row field, stored as its line in a text otherwise).
void commit_line(TextWindow& w);
// Reads the line under the cursor again from the edited value (what the buffer held is
// dropped) and draws the field.
void reload_field(TextWindow& w);
// Commits the line, remembers the cursor and frees the field.
void free_field(TextWindow& w);

// Typing and the character operations at the cursor (Char:Ins, Char:Del while the cursor is in
// the field). Deleting at or past the end of a line of a field of several rows joins the next
// line to it.
void type_character(TextWindow& w, char c);
void field_insert_chars(TextWindow& w, int n);
void field_delete_chars(TextWindow& w, int n);
// Replaces n characters at position `pos` of line `line` (both 0-based) by `text`, commits the
// line and leaves the cursor just after the new text (a search's replacement).
void replace_in_field(TextWindow& w, int line, int pos, int n, const std::string& text);
// Line:Ins (n > 0) and Line:Del (n < 0): at the field's left edge whole lines are inserted
// before, or deleted from, the cursor line; elsewhere the line is split at the cursor, or the
// lines after it are joined onto it.
void field_insert_lines(TextWindow& w, int n);
// Whole lines of the edited text inserted (n > 0) before line `at` (0-based) or deleted (n < 0)
// from it on, and a line's text replaced (the lines of a text field, for window blocks). The
// current line is committed first and read again after.
void field_insert_delete_at(TextWindow& w, int at, int n);
void field_set_line(TextWindow& w, int n, const std::string& text);
// Whether the cursor lies in the field's rectangle.
bool cursor_in_field(const TextWindow& w);

// Moves the cursor to position `pos` of line `line` of the value (both 0-based, held to the
// value's start): the line left is committed and the new one read, and the view scrolls so that
// the cell shows (a line above the view starts it, one below puts it in the middle; a column
// left of it or past its right edge scrolls by as much).
void set_field_cursor(TextWindow& w, int line, int pos);
// Cursor motion while a field is being edited (Move:To, Move:By from the key handlers): the
// field is the region the cursor moves in. Row and column are 0-based in the window and may lie outside the field: rows
// above or below it scroll it by as many rows as they lie beyond its edge, columns left of it go
// to the start of the line, columns past its right edge scroll it (set_field_cursor).
void move_field_cursor(TextWindow& w, int row, int col);
// The line and position under the cursor.
int field_line(const TextWindow& w);
int field_pos(const TextWindow& w);
// The line under the cursor as the program reads it (curline): the line of the edited text in
// a field of several rows (the buffer committed to it first, so that what the program reads is
// what the field shows), the text of the buffer in a single-row field.
Value field_current_line(TextWindow& w);
// The number of lines of the edited value (1 for a single-row field).
int field_line_count(TextWindow& w);
// The text of line n of the edited value ("" past its end).
std::string field_line_text(TextWindow& w, int n);

// Line:Inp's editing loop: keys are read as names (menus and the event stack see them first:
// the editing commands are the editor keys module's, which the event stack offers every key no
// binding took); what no handler took types when it is a one-character key or space_bar; any
// other key ends the editing and is its result (a handler may give the name it ends with). "" when the run is ending or the
// window went. The line is committed and the window's "inpafter" method runs once the editing
// ends: the item's "inpaft" (the structure's, set by the items' focus) when it has one, else the
// window's "inpafter"; what it says is after_ok.
std::string edit_field(TextWindow& w);

}  // namespace kelp
