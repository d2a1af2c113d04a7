// Opening a text window (Win:Add): its arguments, its structure, its size and place on the
// screen grid, its type, its cells, and its before and display methods.
#pragma once

#include <string>

#include "base/value.h"
#include "ui/text_window.h"

namespace kelp {

// Where a window goes: rows and columns 1-based as the program gives them (0 takes the default
// place, a negative one counts from the bottom or right edge), 0 sizes taking the defaults.
struct PlaceRequest {
    int row = 0, col = 0, rows = 0, width = 0;
    int menu_rows = 0;
    int title_length = 0;
    bool has_previous = false;        // the current window, when there is one
    int previous_top = 0, previous_left = 0;   // its 0-based grid position
};
struct Placement {
    int top = 0, left = 0;            // 0-based grid position of the text area
    int rows = 0, width = 0;
};
// Defaults: 8 rows, 30 columns, at least the title's length + 4 wide; the default place is 3
// rows below and 9 columns right of the current window, or centred, and row 1 or column 2 when
// that does not fit. Then the clamps: rows + menu rows within 1 .. screen rows - 2, the width
// within title + 4 .. screen columns - 2, the row within 1 .. screen rows - rows - menu rows - 1,
// the column within 1 .. screen columns - width - 1. Where a lower bound passes its upper one
// (a title wider than the screen, many menu rows) the screen wins, and nothing goes below 1.
Placement place_window(const PlaceRequest& r, int screen_rows, int screen_cols);

struct OpenRequest {
    Value structure{};        // the program's structure, or null (one is made)
    std::string title;
    int row = 0, col = 0, rows = 0, width = 0;
    int level = 0;            // 0: the current method level; -1: never closed by a return
    Value text{};             // the text to show, or null
    bool owns_text = false;   // ... made for the window (from the lines indented under the call)
    std::string flrco;        // the justification asked for ("" for 'l')
    bool magic = false;
    std::string type_name = "text";
};
// Opens the window; none when it was not opened (512 open, or its before method said no).
TextWindow* open_text_window(const OpenRequest& r);

// Win:Add's request from its arguments: by position the structure (or, when the first is no
// structure, the title), row, column, rows, width and level, the first text among them taken
// out of the list as the window's text (else a new text of the lines of the block indented
// under the call, `block`, without the block's indentation); the fields title, row, col, len,
// wid, level, magic, text, flrco and type of a structure given override them.
OpenRequest open_request_from_arguments(Value* const* args, int count, const Value* block);

}  // namespace kelp
