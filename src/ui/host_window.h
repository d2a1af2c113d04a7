// Host windows: how a text window shows on the screen grid. The grid metrics, the colours of a
// window type (mono mapping included), creating the host window of a text window at its grid
// position with the frame its line style asks for, drawing runs of cells, repainting, the
// message line with its pause marker, the caret (shown only while the application has the
// focus) and the mouse cursor.
//
// The grid is one of cells: a cell is the unit of both directions, glyphs sit in their cells
// (no text offset), and the decorations (frame, caption, menu bar) lie outside the grid, so a
// window's outer size is its text area plus what its frame style adds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/cell_buffer.h"
#include "ui/platform/platform.h"

namespace kelp {

struct GridMetrics {
    int cell_width = 1, cell_height = 1, text_offset = 0;
    int screen_rows = 25, screen_cols = 80;      // at least 25 x 80
    int frame_height = 2, frame_width = 2;       // both sides together
    int caption_height = 1, menu_height = 1;
    bool computed = false;
};

// The metrics, computed from the window system on first use.
const GridMetrics& grid_metrics();
void compute_grid_metrics();

// The state of one host window, kept with its text window: the text area of `rows` lines under
// `menu_rows` lines of a drawn menu, with the message line below them; the cell buffers hold
// rows + 1 lines (the message line last) of `width` cells.
struct HostWindow {
    platform::WindowId handle = 0;
    int top = 0, left = 0;            // grid position of the text area, 0-based
    int rows = 8, width = 30;
    int menu_rows = 0;
    int type = 0;                     // index into the window type table
    std::string title;
    std::string message;              // the message line
    bool paused = false;              // the message line shows the pause marker
    char cursor_style = 'o';          // 'o' off, 'l' line, 'b' block
    int cursor_row = 0, cursor_col = 0;   // 0-based, in the text area
    platform::MenuId menu_bar = 0;
    std::vector<platform::MenuId> menus_made;   // the bar and its drop-downs, destroyed with it
    // The hotkey letters (upper case) of the menu bar's entries, set with the bar: Alt with one
    // of them opens that menu instead of being a key.
    std::string menu_hotkeys;
    CellBuffer chars{"Wnd Char Buf"}, attrs{"Wnd Att  Buf"}, marks{"Wnd Align Buf"};
    bool shown = false;
    uint8_t minimise_marks = 0;       // MARK_MINIMISED, MARK_HIDDEN while the application is minimised
    uint8_t last_attr = 0xFF;         // the attribute drawn last (no colour change needed)
    // The window's idle step (its idle method, then its items redrawn): run once by a key wait
    // after 16 cs without a key. None: nothing to do.
    void (*idle)(HostWindow&) = nullptr;
    // Reads the window's cells back when its text window was moved out to the record file (a
    // paint needs them). None: the cells never leave.
    void (*bring_back)(HostWindow&) = nullptr;
    void* owner = nullptr;            // the text window this belongs to

    HostWindow() = default;
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    // Buffers of (rows + 1) x width: spaces in the attribute, no alignment marks. False when
    // memory failed.
    bool allocate(uint8_t attr);
};

enum MinimiseMark : uint8_t { MARK_MINIMISED = 0x01, MARK_HIDDEN = 0x02 };

// ---- the open host windows ---------------------------------------------------------------------
// In the order they were opened; the last is the current window. The text windows register and
// unregister theirs.
std::vector<HostWindow*>& host_windows();
HostWindow* current_host_window();
HostWindow* host_window_of(platform::WindowId handle);

// ---- colours -----------------------------------------------------------------------------------
// The attribute of a colour slot (0 normal ... 5 message, 22 border, 23 title, 24 shadow) of a
// window type; on a monochrome display every slot but shadow is mapped.
uint8_t type_colour(int type, int slot);
bool mono_display();
// The class background: the background colour new host windows show before they are drawn,
// that of the current window's normal attribute.
void set_class_background(uint8_t normal_attr);
uint8_t class_background();

// ---- creating, drawing -------------------------------------------------------------------------
// Creates w's host window at its grid position, framed as its type's line style says: a style
// not starting with 's' has a caption, close box, sizing frame and minimise box; an 's' style
// is a pop-up with a caption and a thin frame when it has a title, else a dialog frame. It is
// shown and painted. Failure is the fatal error 10814.
bool create_host_window(HostWindow& w);
// Destroys it; false when the window system could not.
bool destroy_host_window(HostWindow& w);
// Draws a run of cells of w's client area (row counts from the client's top: menu rows first,
// then the text rows, then the message line), from its buffers' view: chars in one attribute.
void draw_run(HostWindow& w, int row, int col, const uint8_t* chars, int n, uint8_t attr);
// `count` copies of one character.
void draw_repeat(HostWindow& w, int row, int col, uint8_t ch, int count, uint8_t attr);
// Draws the cells of text rows row .. row + rows - 1 and columns col .. col + cols - 1 from the
// buffers (clipped to the window), in runs of equal attribute and alignment mark; when the
// rectangle reaches the message line, it is drawn again, filled.
void repaint(HostWindow& w, int row, int col, int rows, int cols);
// The message line: the message in the message colour, the rest filled when asked (a repaint
// fills, an update does not); during a pause, only the marker (code 1) in the last column, with
// the caret parked on it. Windows narrower than 3 columns have none.
void draw_message_line(HostWindow& w, bool fill);

// ---- caret and cursor --------------------------------------------------------------------------
// Whether the application has the keyboard focus (the caret exists only then).
bool have_focus();
// Sets the current window's cursor style ('o', 'l', 'b'; any other letter counts as off) and
// returns the previous one. With the focus the caret is made anew; without it the style is only
// recorded, to be used when the focus comes back.
char set_caret_style(char style);
// Shows or hides the caret; returns the previous visibility.
bool show_caret(bool show);
// Moves the caret to a 0-based cell of the current window's text area (negative: from the
// bottom or right of the grid); false when the cell lies outside the grid.
bool set_cursor_position(int row, int col);
// Shows the caret of w where its cursor is (a cursor past the last column shows on the last);
// nothing unless w is the current window.
void update_caret(HostWindow& w);
// The focus came or went (set-focus and kill-focus).
void focus_gained();
void focus_lost();
// The mouse cursor: the arrow, or the hourglass.
void set_mouse_cursor(bool hourglass);
// Called when the program polls the keyboard: after 28 cs busy since it last took a key, the
// hourglass.
void busy_poll();
// The program took a key now (the hourglass waits 28 cs from here).
void note_key_taken();

// Forgets every window and the focus (tests, the end of a run).
void reset_host_windows();

}  // namespace kelp
