// Text windows: the window record and the window stacks.
//
// Every job has a stack of text windows (the program's and the debugger's never mix); the
// newest window of the active job is the current window, which all output, cursor motion and
// input go to. A window owns its host window (grid position, cells, message line, caret) and
// carries what the program sees of it: a structure (class `win`, or any structure the program
// gave) whose fields mirror the live window, and the text it shows.
//
// A window in the background may be moved out to the record file when memory is short
// (window_store.h); its record stays on the stack, knowing where it went, and is read back
// whenever it is needed again.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/value.h"
#include "ui/host_window.h"
#include "ui/window_items.h"

namespace kelp {

struct InputField;
struct MenuRecord;
struct WindowBlock;

constexpr int kMaxWindows = 512;

enum TextWindowFlag : uint16_t {
    TW_OWNS_TEXT = 0x0002,       // the text was made for the window (the block under Win:Add)
    TW_SHOWN = 0x0004,           // its host window exists
    TW_ITEMS_REDRAW = 0x0010,    // its items are to be drawn again
    TW_BUSY = 0x0400,            // being opened: its display method runs
    TW_DISPLAYED = 0x0800,       // its text was drawn
};

// The values of the live fields that the window's structure was last given (so that only the
// fields that changed are written again).
struct SyncedFields {
    bool valid = false;
    int currow = 0, curcol = 0, rowoff = 0, coloff = 0;
    bool magic = false;
    char flrco = 0;
    std::string attr, msg;
};

struct TextWindow {
    HostWindow host;             // position, size, title, message, cursor and the cells
    uint32_t serial = 0;         // tells a window from a later one made at the same address
    int job = 0;                 // whose stack it is on
    int index = 0;               // its place on that stack
    int level = 0;               // the method level it was opened at (0: never closed by a return)
    int line_count = 0;          // lines of its text
    int row_offset = 0, col_offset = 0;   // scroll position of the view of its text
    char justification = 'l';    // 'f', 'l', 'r', 'c' or 'o'
    bool program_colours = false;   // written text coloured as method source
    bool magic = false;          // written text is scanned for embedded expressions
    uint8_t colour_slot = 0;     // the colour slot text is written in
    std::string attr_text;       // what selected it (Win:Attr's argument: the live "attr")
    std::string type_name = "text";
    uint16_t flags = 0;
    Value structure{};           // its structure (stored: a record reference)
    Value text{};                // the text it shows, or null
    bool owns_structure = false; // made by Win:Add: deleted when the window closes
    bool closing = false;        // its "after" method runs
    Value moved_out{};           // while moved out: the record that holds it
    SyncedFields synced;
    // What its definition made: the menus (records, with their submenus), the items, and the
    // count that numbers items and menu entries. The window shows its text from `rest_line`.
    std::vector<ParseRecord> menus;
    ItemList items;
    int next_item_id = 0;
    size_t rest_line = 0;
    // The menus built from those records: the menu bar of the host window, and the menu drawn
    // in the window (an mline menu, or the menu of a pop-up "menubox" window).
    std::shared_ptr<MenuRecord> bar_menu, drawn_menu;
    // The input field being edited or shown, at most one.
    std::shared_ptr<InputField> input;
    // Its block marks and bookmarks (Win:Block), made on first use.
    std::shared_ptr<WindowBlock> block;
    // The cell of the last mouse key named in it (1-based in its client area, 0 outside).
    int mouse_row = 0, mouse_col = 0;
    // The cells of a row written since they were last drawn: columns [from, to) of dirty_row.
    int dirty_row = -1, dirty_from = INT_MAX, dirty_to = 0;

    bool is_moved_out() const { return moved_out.datum() != 0; }
};

// ---- the stacks ------------------------------------------------------------------------------
// The windows of job slot `job` (0 or 1), the first opened first; the last is its top window.
std::vector<TextWindow*>& job_windows(int job);
// The job whose windows are active (the current job).
int active_job();
// The current window: the active job's top window, read back first when it was moved out.
// None when that job has no window open.
TextWindow* current_window();
// Whether w (made with `serial`) is still on a stack: a method that a window runs may close it,
// and only then is w looked at. And whether it is still the current window.
bool window_still_open(const TextWindow* w, uint32_t serial);
bool window_still_current(const TextWindow* w, uint32_t serial);
// Reads a moved-out window back; false when its record could not be read (it is then closed
// as far as it can be).
bool bring_in(TextWindow& w);

// Puts a new window on top of the active job's stack (it becomes current); none when 512 are
// open (error 808).
TextWindow* push_window(std::unique_ptr<TextWindow> w);
// Closes the current window: its "after" method runs, it leaves the stack, its host window
// goes (823 when that fails), the window below becomes current again; the structure Win:Add
// made and a text made for the window are deleted.
void close_window(TextWindow& w);
// Closes the active job's windows from the top while their level is at least `level`.
void close_windows_from_level(int level);

// The job's stack became the active one (the debugger took over, or gave the program back):
// its windows are the host windows, and its top window has the focus again.
void activate_job_windows(int job);

// Keeps the job record (window count, current window structure) and the host window list in
// step with the stack; done after every change of a stack.
void note_stack_change(int job);

// Forgets every window of both jobs, their host windows destroyed and nothing run (tests, the
// end of a process whose run ended without closing them).
void reset_text_windows();

}  // namespace kelp
