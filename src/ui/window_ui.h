// The window manager's user interface for the layers below (base/ui_port.h): text written at
// the cursor goes into the current text window, window structures mirror their windows, the
// windows of a method level close when it ends, background windows move out when memory is
// short, and the status screen shows in a window of its own.
//
// Text written while no window is open goes nowhere but to the text mirror, when one is set: a
// UI port that is given every text and line end the program writes (windows open or not), such
// as the teletype of batch runs that copies them to standard output; or only what is written
// while no window is open (a terminal's normal screen).
#pragma once

#include "ui/host_ui.h"

namespace kelp {

class WindowUi : public HostUi {
public:
    // With `only_without_windows` the mirror is given only what is written while no window is
    // open (the normal screen of a terminal, which the windows' screen hides).
    void set_text_mirror(UiPort* mirror, bool only_without_windows = false) {
        mirror_ = mirror;
        mirror_without_windows_only_ = only_without_windows;
    }
    UiPort* text_mirror() const { return mirror_; }

    void close_windows(int level) override;
    // The current window has an input field (the event stack then offers keys to the editor
    // keys module).
    bool input_being_edited() override;
    void save_job_windows(int job) override;
    void repaint_job_windows(int job) override;
    bool write_out_window() override;
    void top_window_current() override;
    const Value* window_text(int job, int w) override;
    const Value* window_structure(int job, int w) override;
    const Value* current_window_structure() override;
    Element* window_element(Image* s, const Value* name) override;
    void window_new_element(Image* s, Element* e, const Value* name) override;
    void window_change(Image* s, Element* e, const Value* v) override;

    void write_text(const char* text) override;
    void new_line() override;

    // Text measured as window definitions measure it: with a mode of 2 or more, as magic text
    // (the parts in braces expanded, a trailing '&' not shown) whose rows are those its word
    // wrap takes in `mode` columns; below 2, its length and one row.
    int line_width(const char* text, int mode) override;
    int line_rows(const char* text, int mode) override;
    // Kelp:Do's expansion: the magic expansion of window texts.
    bool expand_text(const char* text, std::string* out) override;

    void redraw_windows() override;
    void locked_message(bool show) override;
    void wait_cursor(bool on) override;
    void give_screen_back() override;
    void show_status(const std::vector<PlacedText>& lines) override;
    // The box of an unhandled error, as a message box of kind "ok!" (the backend's own box when
    // it answers boxes by itself).
    bool error_box(const char* title, const char* text) override;

private:
    UiPort* mirror_ = nullptr;
    bool mirror_without_windows_only_ = false;
    std::string locked_before_;
    bool locked_ = false;
};

// The window manager's user interface (the one connect_user_interface installs).
WindowUi& window_ui();

}  // namespace kelp
