/*
 * Keeps a window's text area as parallel arrays of characters, attributes and marks, and brings
 * changes to the screen by repaint or by the host's scroll. Written characters pass through
 * put_cell, which gathers the changed columns of one pending row until draw_written sends them
 * out. At the right edge wrap ends the row through window_new_line, which justifies it and moves
 * the cursor, scrolling from the last row. Scrolling, inserting and deleting draw the pending span
 * first, because it names cells by position.
 */
#include "ui/window_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "object/text.h"
#include "object/value_access.h"
#include "ui/magic_text.h"
#include "ui/window_settings.h"

namespace kelp {

namespace {

// The view of a window's text scrolls no further than its longest line could reach.
constexpr int kMaxOffset = 32767;

size_t cell(const TextWindow& w, int r, int c) { return static_cast<size_t>(r) * w.host.width + c; }
bool has_cells(const TextWindow& w) { return !w.host.chars.empty() && w.host.rows > 0 && w.host.width > 0; }

void note_dirty(TextWindow& w, int r, int from, int to) {
    // One row is pending at a time, so a change in another row draws the earlier one first. That
    // leaves the span empty (INT_MAX to 0), and min and max open the new one: writes at columns 4
    // and 9 give 4 to 10, the cells between included.
    if (w.dirty_row != r) {
        draw_written(w);
        w.dirty_row = r;
    }
    w.dirty_from = std::min(w.dirty_from, from);
    w.dirty_to = std::max(w.dirty_to, to);
}

void put_cell(TextWindow& w, int r, int c, uint8_t ch, uint8_t attr) {
    size_t at = cell(w, r, c);
    if (w.host.chars[at] == ch && w.host.attrs[at] == attr) return;
    w.host.chars[at] = ch;
    w.host.attrs[at] = attr;
    w.host.marks[at] = 0;
    note_dirty(w, r, c, c + 1);
}

void repaint_row(TextWindow& w, int r, int from) {
    // The pending span of this row is dropped, not drawn, so a caller repainting from a column
    // after 0 must have called draw_written before.
    if (w.dirty_row == r) {
        w.dirty_row = -1;
        w.dirty_from = INT_MAX;
        w.dirty_to = 0;
    }
    repaint(w.host, r, from, 1, w.host.width - from);
}

// Moves the cells [from, to) of row r by `by` columns (within the row) and fills the cells
// left open with spaces in the normal colour.
void shift_cells(TextWindow& w, int r, int from, int to, int by) {
    // An empty range still passes, because the gap has to be filled even when no cell is left to
    // move. The arrays change without a dirty span, so the caller repaints.
    if (by == 0 || from > to) return;
    size_t base = cell(w, r, 0);
    uint8_t* bufs[3] = {w.host.chars.data(), w.host.attrs.data(), w.host.marks.data()};
    if (from < to)
        for (uint8_t* b : bufs) std::memmove(b + base + from + by, b + base + from, static_cast<size_t>(to - from));
    // Columns 3 to 5 moved by 2 land on 5 to 7 and open 3 and 4; columns 5 to 9 moved by -2 land
    // on 3 to 7 and open 8 and 9.
    int open_from = by > 0 ? from : to + by, open_to = by > 0 ? from + by : to;
    uint8_t normal = normal_attribute(w);
    for (int c = open_from; c < open_to; ++c) {
        w.host.chars[base + c] = ' ';
        w.host.attrs[base + c] = normal;
        w.host.marks[base + c] = 0;
    }
}

// Breaks the cursor row at the right edge: the word being written moves to the next row.
void wrap(TextWindow& w) {
    int r = w.host.cursor_row, end = std::min(w.host.cursor_col, w.host.width);
    size_t base = cell(w, r, 0);
    int space = -1;
    // The scan stops at column 1, since a break at column 0 would leave an empty row. In a window
    // 10 wide, "ab cdefghi" breaks at column 2 and the 7 letters after it move.
    for (int c = end - 1; c >= 1; --c)
        if (w.host.chars[base + c] == ' ') {
            space = c;
            break;
        }
    std::vector<uint8_t> chars, attrs;
    if (space >= 1) {
        uint8_t normal = normal_attribute(w);
        for (int c = space + 1; c < end; ++c) {
            chars.push_back(w.host.chars[base + c]);
            attrs.push_back(w.host.attrs[base + c]);
            put_cell(w, r, c, ' ', normal);
        }
    }
    // The word is taken out first: the new line justifies this row, which needs the freed columns
    // as spaces, and may scroll, after which r names another row. The word then goes to the cursor
    // row, where it fits, being at least two cells shorter than the row.
    window_new_line(w);
    for (size_t k = 0; k < chars.size(); ++k) put_cell(w, w.host.cursor_row, static_cast<int>(k), chars[k], attrs[k]);
    w.host.cursor_col = static_cast<int>(chars.size());
}

// The window shows its text again from its view's offsets (after the view scrolled sideways).
void redraw_text_view(TextWindow& w) {
    if (!has_cells(w)) return;
    int rows = w.host.rows, width = w.host.width;
    uint8_t normal = normal_attribute(w);
    std::vector<std::string> lines = window_text_lines(w, static_cast<size_t>(w.row_offset), static_cast<size_t>(rows));
    for (int r = 0; r < rows; ++r) {
        const std::string* line = r < static_cast<int>(lines.size()) ? &lines[r] : nullptr;
        for (int c = 0; c < width; ++c) {
            size_t k = static_cast<size_t>(c + w.col_offset);
            uint8_t ch = line && k < line->size() ? static_cast<uint8_t>((*line)[k]) : ' ';
            size_t at = cell(w, r, c);
            w.host.chars[at] = ch;
            w.host.attrs[at] = normal;
            w.host.marks[at] = 0;
        }
    }
    w.dirty_row = -1;
    w.dirty_from = INT_MAX;
    w.dirty_to = 0;
    repaint(w.host, 0, 0, rows, width);
}

bool shows_text(const TextWindow& w) { return !is_null(&w.text); }

}  // namespace

void draw_written(TextWindow& w) {
    // A pending row that no longer lies in the area is dropped. The caret is updated even when
    // nothing is pending, so a call after a cursor change brings it along.
    if (w.dirty_row >= 0 && w.dirty_from < w.dirty_to && w.dirty_row < w.host.rows)
        repaint(w.host, w.dirty_row, w.dirty_from, 1, w.dirty_to - w.dirty_from);
    w.dirty_row = -1;
    w.dirty_from = INT_MAX;
    w.dirty_to = 0;
    update_caret(w.host);
}

void put_window_cells(TextWindow& w, int row, int col, const std::string& text, uint8_t attr) {
    if (!has_cells(w) || row < 0 || row >= w.host.rows) return;
    for (size_t i = 0; i < text.size(); ++i) {
        int c = col + static_cast<int>(i);
        if (c < 0) continue;
        if (c >= w.host.width) break;
        put_cell(w, row, c, static_cast<uint8_t>(text[i]), attr);
    }
    draw_written(w);
}

void write_window_text(TextWindow& w, const char* text, size_t n) {
    if (!has_cells(w) || !text) return;
    uint8_t attr = writing_attribute(w);
    std::vector<uint8_t> colours;
    if (w.program_colours && !mono_display()) {
        // The whole text is coloured before the first cell is written, since a character's colour
        // depends on the token around it.
        colours.resize(n);
        program_text_attributes(text, n, attr, colours.data());
    }
    for (size_t i = 0; i < n; ++i) {
        // The wrap waits for a character that needs the next row: 10 characters in a window 10
        // wide leave the cursor at column 10, outside the area. Code that works on the cell at the
        // cursor therefore limits the column to width - 1.
        if (w.host.cursor_col >= w.host.width) {
            if (w.justification == 'o') break;
            wrap(w);
        }
        put_cell(w, w.host.cursor_row, w.host.cursor_col, static_cast<uint8_t>(text[i]), colours.empty() ? attr : colours[i]);
        ++w.host.cursor_col;
    }
    draw_written(w);
}

void window_new_line(TextWindow& w) {
    if (!has_cells(w)) return;
    justify_row(w, w.host.cursor_row);
    move_window_cursor(w, w.host.cursor_row + 1, 0);
}

void justify_row(TextWindow& w, int r) {
    char j = w.justification;
    if ((j != 'r' && j != 'c' && j != 'f') || !has_cells(w) || r < 0 || r >= w.host.rows) return;
    int width = w.host.width;
    size_t base = cell(w, r, 0);
    int end = width;
    while (end > 0 && w.host.chars[base + end - 1] == ' ') --end;
    if (end == 0 || end == width) return;
    int trailing = width - end;
    if (j == 'r' || j == 'c') {
        // With width 10 and text ending after 6 columns, 'r' shifts by 4 and 'c' by 2; an odd
        // space left over by centring stays on the right.
        shift_cells(w, r, 0, end, j == 'r' ? trailing : trailing / 2);
    } else {
        int first = 0;
        while (first < end && w.host.chars[base + first] == ' ') ++first;
        // One space more at each gap between words, from the right, until the row is full.
        bool any = true;
        // A pass that finds no gap ends the loop, as with a row of one word. In a width of 10, "a
        // b c" has 5 columns to share: three go to the right gap and two to the left.
        while (trailing > 0 && any) {
            any = false;
            for (int p = end - 1; p > first && trailing > 0; --p) {
                // A gap counts at its first space, so it grows by at most one in a pass however
                // wide it is.
                if (w.host.chars[base + p] != ' ' || w.host.chars[base + p - 1] == ' ') continue;
                uint8_t attr = w.host.attrs[base + p];
                shift_cells(w, r, p, end, 1);
                w.host.attrs[base + p] = attr;
                ++end;
                --trailing;
                any = true;
            }
        }
    }
    repaint_row(w, r, 0);
}

void move_window_cursor(TextWindow& w, int row, int col) {
    if (!has_cells(w)) return;
    draw_written(w);
    int rows = w.host.rows, width = w.host.width;
    if (row < 0) {
        scroll_window_rows(w, row);
        row = 0;
    } else if (row >= rows) {
        scroll_window_rows(w, row - rows + 1);
        row = rows - 1;
    }
    // A narrow window still scrolls its view by at least one column.
    int step = std::max(width - 10, 1);
    if (col < 0) {
        if (w.col_offset > 0) {
            w.col_offset -= std::min({-col, w.col_offset, step});
            redraw_text_view(w);
        }
        col = 0;
    } else if (col >= width) {
        if (w.justification == 'o' && shows_text(w)) {
            int target = std::max(width - 10, 0);
            // With width 40 and offset 0, column 40 gives offset 10 and cursor column 30, so the
            // cursor is still on column 40 of the text.
            w.col_offset = std::min(w.col_offset + (col - target), kMaxOffset);
            redraw_text_view(w);
            col = target;
        } else {
            col = width - 1;
        }
    }
    w.host.cursor_row = row;
    w.host.cursor_col = col;
    draw_written(w);
}

void scroll_window_rows(TextWindow& w, int n) {
    if (!has_cells(w) || n == 0) return;
    draw_written(w);
    int rows = w.host.rows, width = w.host.width;
    uint8_t normal = normal_attribute(w);
    int by = std::min(std::abs(n), rows);
    size_t span = static_cast<size_t>(rows - by) * width;
    uint8_t* bufs[3] = {w.host.chars.data(), w.host.attrs.data(), w.host.marks.data()};
    for (uint8_t* b : bufs) {
        if (n > 0) std::memmove(b, b + static_cast<size_t>(by) * width, span);
        else std::memmove(b + static_cast<size_t>(by) * width, b, span);
    }
    int open_from = n > 0 ? rows - by : 0;
    for (int r = open_from; r < open_from + by; ++r)
        for (int c = 0; c < width; ++c) {
            size_t at = cell(w, r, c);
            w.host.chars[at] = ' ';
            w.host.attrs[at] = normal;
            w.host.marks[at] = 0;
        }
    // redraw_text_view takes its first line from this offset, so it follows the rows.
    w.row_offset = std::clamp(w.row_offset + (n > 0 ? by : -by), 0, kMaxOffset);
    // The host moves its own picture instead of a repaint, with the menu rows added and a negative
    // count for up. Without a handle the arrays alone change.
    if (w.host.handle && platform::has_host()) {
        if (by >= rows) platform::host().fill_cells(w.host.handle, w.host.menu_rows, 0, rows, width, ' ', normal);
        else platform::host().scroll(w.host.handle, w.host.menu_rows, 0, rows, width, n > 0 ? -by : by, ' ', normal);
    }
}

void insert_window_chars(TextWindow& w, int n) {
    if (n < 0) {
        delete_window_chars(w, -n);
        return;
    }
    if (!has_cells(w) || n == 0) return;
    // repaint_row drops the pending span and draws from column c on, so changes left of c must be
    // on the screen first.
    draw_written(w);
    int width = w.host.width, c = std::min(w.host.cursor_col, width - 1);
    n = std::min(n, width - c);
    // At column 25 of 30, 10 spaces become 5: nothing is left to move and columns 25 to 29 are
    // filled.
    shift_cells(w, w.host.cursor_row, c, width - n, n);
    repaint_row(w, w.host.cursor_row, c);
}

void delete_window_chars(TextWindow& w, int n) {
    if (!has_cells(w) || n <= 0) return;
    draw_written(w);
    int width = w.host.width, c = std::min(w.host.cursor_col, width - 1);
    n = std::min(n, width - c);
    shift_cells(w, w.host.cursor_row, c + n, width, -n);
    repaint_row(w, w.host.cursor_row, c);
}

uint8_t window_char_at_cursor(const TextWindow& w) {
    if (!has_cells(w)) return 0;
    int c = std::min(w.host.cursor_col, w.host.width - 1);
    return w.host.chars[cell(w, w.host.cursor_row, c)];
}

std::vector<std::string> window_text_lines(const TextWindow& w, size_t first, size_t max) {
    return text_lines(w.text, w.rest_line + first, max);
}

std::vector<std::string> text_lines(const Value& text, size_t first, size_t max) {
    std::vector<std::string> lines;
    Image* start = is_null(&text) ? nullptr : text_object_of(&text);
    // A text shows whole, whichever of its lines the Value names.
    if (start) start = text_first_line(start);
    if (!start || max == 0) return lines;
    size_t seen = 0;
    auto visit = [&](Image* line) {
        if (seen++ >= first) lines.emplace_back(text_line_of(line));
        return lines.size() < max;
    };
    walk_text_lines(start, visit);
    return lines;
}

void draw_window_text(TextWindow& w) {
    if (!has_cells(w) || !shows_text(w)) return;
    w.host.cursor_row = 0;
    w.host.cursor_col = 0;
    std::vector<std::string> lines = window_text_lines(w, 0, 4096);
    bool continued = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The new line comes before a line, not after it, so the last line does not scroll a full
        // window.
        if (i && !continued) window_new_line(w);
        std::string& line = lines[i];
        if (!w.magic) {
            write_window_text(w, line.data(), line.size());
            continue;
        }
        // With magic on, a line ending in '&' is continued by the next (the '&' not shown), as
        // the measuring of the text counts it.
        continued = !line.empty() && line.back() == '&';
        if (continued) line.pop_back();
        if (!write_magic_text(w, line.data(), line.size())) return;
    }
}

}  // namespace kelp
