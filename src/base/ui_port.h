// What the user interface provides to the layers below it: windows and their structures, input
// fields, text written at the cursor, message windows and progress, the error box, and text
// measuring. Every entry goes through ui(); the base class does what can be done without a user
// interface (as each entry says), which is what unit tests get. Batch runs install the teletype
// (ui/teletype.h), which prints the text at the cursor; the window manager installs its own.
#pragma once

#include <string>
#include <vector>

#include "base/value.h"

namespace kelp {

struct Element;
struct Image;

class UiPort {
public:
    virtual ~UiPort() = default;

    // Set while window structures or input fields follow assignments (then assigned() and the
    // window_* entries are called); read before each call, since assignments are the
    // interpreter's most frequent step.
    bool mirrors_windows = false;

    // ---- windows --------------------------------------------------------------------------
    // Start-up makes the host window. Nothing: there is none.
    virtual void create_host_window() {}
    // The windows opened at `level` or deeper close (a frame pops, a reset). Nothing: none open.
    virtual void close_windows(int /*level*/) {}
    // Job `job`'s windows are put away, or shown again, when the other job takes over. Nothing.
    virtual void save_job_windows(int /*job*/) {}
    virtual void repaint_job_windows(int /*job*/) {}
    // Writes one background window out to free memory; true while one was written (the flush
    // asks again until none is left). Nothing: false.
    virtual bool write_out_window() { return false; }
    // Makes the job's top window current again (after a flush). Nothing.
    virtual void top_window_current() {}
    // Window w of job slot `job` (below the job's window count): the text it shows and its
    // structure. None.
    virtual const Value* window_text(int /*job*/, int /*w*/) { return nullptr; }
    virtual const Value* window_structure(int /*job*/, int /*w*/) { return nullptr; }
    // The current window's structure. None.
    virtual const Value* current_window_structure() { return nullptr; }
    // A window structure mirrors its live window: an element it does not hold is asked for
    // (none), a new element was added, an element's value is about to change (nothing).
    virtual Element* window_element(Image* /*s*/, const Value* /*name*/) { return nullptr; }
    virtual void window_new_element(Image* /*s*/, Element* /*e*/, const Value* /*name*/) {}
    virtual void window_change(Image* /*s*/, Element* /*e*/, const Value* /*v*/) {}

    // ---- input fields ---------------------------------------------------------------------
    // A variable or member was assigned: the input field bound to it shows the new value.
    virtual void assigned(const Value* /*slot*/) {}
    // Whether the current window is editing an input field (a key no handler took then goes to
    // the editor keys). False.
    virtual bool input_being_edited() { return false; }
    // Commits the open input field to the place it is bound to (before a flush). Nothing.
    virtual void commit_input_field() {}
    // Ends the editing of the current input field (an exit request). Nothing.
    virtual void close_edited_input() {}
    // The pending key or mouse code, or 0 (an idle flush stops for a key). 0.
    virtual int pending_input() { return 0; }

    // ---- text at the cursor ---------------------------------------------------------------
    // Str:Put, Str:PutLine, Kelp:Say and Kelp:Show write at the cursor of the current window,
    // and end its line. Nothing: there is no window.
    virtual void write_text(const char* /*text*/) {}
    virtual void new_line() {}

    // ---- messages and progress -----------------------------------------------------------
    // A message window ("Reading ...", "Packing File ..."): opened showing a text, written to
    // (at the cursor for column 0, else at that 1-based column of the cursor line), closed
    // again; every window redrawn after a long operation. Nothing.
    virtual void open_message(const char* /*text*/) {}
    virtual void write_message(int /*column*/, const char* /*text*/) {}
    virtual void close_message() {}
    virtual void redraw_windows() {}
    // "File locked . . ." on the message line while a read waits for another program's lock
    // (true), the earlier message back (false). Nothing.
    virtual void locked_message(bool /*show*/) {}
    // The wait cursor while a menu entry's or a button's action runs, and the screen given back
    // to the current job afterwards. Nothing.
    virtual void wait_cursor(bool /*on*/) {}
    virtual void give_screen_back() {}

    // ---- the status screen ------------------------------------------------------------------
    // Kelp:Status: shows the status screen, texts placed at 1-based lines and columns of a
    // 23 x 55 window titled "KELP STATUS INFO", and waits for a key. Nothing: no window.
    struct PlacedText {
        int line;
        int col;
        std::string text;
    };
    virtual void show_status(const std::vector<PlacedText>& /*lines*/) {}

    // ---- the error box ---------------------------------------------------------------------
    // Shows an error; true when the user closed it with Alt-X. Here: the window system's
    // message box (headless: standard error), never closed with Alt-X.
    virtual bool error_box(const char* title, const char* text);

    // ---- text measuring and window texts ---------------------------------------------------
    // The width of a line of text and the rows it takes, measured as window definitions measure
    // text (Text:Wid, and Text:Len with mode 2 or more). Its length, and one row.
    virtual int line_width(const char* text, int mode);
    virtual int line_rows(const char* /*text*/, int /*mode*/) { return 1; }
    // Kelp:Do's expansion of a window text (brace groups replaced by the text of their value)
    // into *out; false leaves it to the interpreter's own expansion. False.
    virtual bool expand_text(const char* /*text*/, std::string* /*out*/) { return false; }
};

namespace ui_port_detail {
extern UiPort* g_installed;
}

// The user interface of this process.
inline UiPort& ui() { return *ui_port_detail::g_installed; }
// Installs `port` (none: the base class again) and gives the one it replaces. The caller keeps
// it alive while installed.
UiPort* set_ui(UiPort* port);

}  // namespace kelp
