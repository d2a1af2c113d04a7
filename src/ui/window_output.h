// Output into a text window at its cursor: writing text with word wrap and justification,
// new lines, cursor motion with scrolling, and the character operations.
//
// Rows and columns here are 0-based cells of the window's text area. A row is finished (and
// justified) when a new line starts after it, by the program or by a wrap; what was written is
// drawn before the operation ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/text_window.h"

namespace kelp {

// Writes n characters at the cursor in the window's colour (each coloured as method source
// when the window asks for it). At the right edge the text wraps at the last space of the row
// (a word that does not fit moves to the next row), or breaks where it is when the row holds no
// space after its first column; with justification 'o' the rest is dropped instead.
void write_window_text(TextWindow& w, const char* text, size_t n);
// Finishes the cursor row (justified by 'r', 'c' or 'f'), and moves to column 0 of the next
// row, scrolling the rows up at the bottom.
void window_new_line(TextWindow& w);

// Moves the cursor. A row above the text area scrolls the rows down, a row below it scrolls
// them up by as much (all rows are cleared when that is the whole area). A column left of the
// area scrolls the view of the window's text back while it is scrolled right (at most width -
// 10 columns at a time), else stops at the first column; a column right of it stops at the
// last, or, with justification 'o' and a text, scrolls the view right so that the cursor lands
// 10 columns before the edge.
void move_window_cursor(TextWindow& w, int row, int col);
// Scrolls the rows of the text area by n (up for n > 0, down for n < 0); the rows exposed
// become spaces in the normal colour.
void scroll_window_rows(TextWindow& w, int n);

// Char:Ins: n spaces at the cursor, the rest of the row shifted right (what passes the edge is
// lost); a negative n deletes -n characters. Char:Del: n characters at the cursor deleted, the
// rest of the row shifted left and filled with spaces. Both are bounded by the row.
void insert_window_chars(TextWindow& w, int n);
void delete_window_chars(TextWindow& w, int n);
// The character under the cursor.
uint8_t window_char_at_cursor(const TextWindow& w);

// Puts text into the cells of row `row` from column `col` in one attribute (cut at the window's
// edge; the cursor stays) and draws them: input fields and drawn menus.
void put_window_cells(TextWindow& w, int row, int col, const std::string& text, uint8_t attr);

// Draws what was written and not yet drawn, and shows the caret at the cursor (the current
// window only).
void draw_written(TextWindow& w);
// Justifies row r as the window's justification says ('r' right, 'c' centred, 'f' full).
void justify_row(TextWindow& w, int r);

// The lines the window shows of its text (the rest after its definition) from line `first`
// (0-based), at most `max` of them; and the lines of a text from its line `first`.
std::vector<std::string> window_text_lines(const TextWindow& w, size_t first, size_t max);
std::vector<std::string> text_lines(const Value& text, size_t first, size_t max);
// Writes the window's text from the top of its text area (its display), as magic text when
// the window's magic flag is on (then a line ending in '&' is continued by the next).
void draw_window_text(TextWindow& w);

// The attributes of n characters of method source written in `attr`: each character's
// foreground from the kind of token it belongs to (calls and keywords, separators and
// parentheses, quoted strings, operators, numbers and other constants); the rest, and all of a
// comment, keep `attr`.
void program_text_attributes(const char* text, size_t n, uint8_t attr, uint8_t* out);

}  // namespace kelp
