/*
 * Carries the calls of the UI port to the window manager, looking up the current window afresh at
 * each call and coping when there is none. write_text is the central path: a text goes to the
 * mirror when one applies, and then into the input field, through the magic expansion or straight
 * into the window. Output ends with sync_live_fields, so that the structure shows the new cursor
 * position. The lookups by job and index hand out pointers into the windows themselves, which hold
 * only as long as the window does. connect_user_interface installs the single instance.
 */
#include "ui/window_ui.h"

#include <algorithm>
#include <cstring>

#include "ui/input_field.h"
#include "ui/magic_text.h"
#include "ui/message_box.h"
#include "ui/text_window.h"
#include "base/run_state.h"
#include "ui/key_queue.h"
#include "ui/waits.h"
#include "ui/window_procedure.h"
#include "ui/window_open.h"
#include "ui/window_output.h"
#include "ui/window_settings.h"
#include "ui/window_store.h"
#include "ui/window_structures.h"

namespace kelp {

namespace {

// Gives null for a job other than 0 or 1 and for an index outside the stack. Index 0 is the bottom
// window and the highest index the top one.
const TextWindow* window_at(int job, int w) {
    if (job < 0 || job > 1) return nullptr;
    const std::vector<TextWindow*>& stack = job_windows(job);
    return w >= 0 && w < static_cast<int>(stack.size()) ? stack[static_cast<size_t>(w)] : nullptr;
}

}  // namespace

WindowUi& window_ui() {
    // Built at the first call and kept until the program ends, so the pointer given to set_ui
    // stays good.
    static WindowUi ui_port;
    return ui_port;
}

// Every method's return asks: without a window open it is answered at once.
void WindowUi::close_windows(int level) {
    if (mirrors_windows) close_windows_from_level(level);
}

void WindowUi::save_job_windows(int /*job*/) {
    // The job number plays no part: this draws the current window's waiting output, so it must be
    // called while the window to be saved is still the current one.
    if (TextWindow* w = current_window()) draw_written(*w);
}

void WindowUi::repaint_job_windows(int job) { activate_job_windows(job); }

bool WindowUi::write_out_window() { return move_out_one_window(); }

void WindowUi::top_window_current() {
    TextWindow* w = current_window();
    // The change is noted before the test for a window, because closing the last one changes the
    // stack too.
    note_stack_change(active_job());
    if (!w) return;
    update_caret(w->host);
    sync_live_fields(*w);
}

const Value* WindowUi::window_text(int job, int w) {
    const TextWindow* t = window_at(job, w);
    return t ? &t->text : nullptr;
}

const Value* WindowUi::window_structure(int job, int w) {
    const TextWindow* t = window_at(job, w);
    return t ? &t->structure : nullptr;
}

// A window without a structure gives null here, whereas window_structure returns a pointer to its
// null value.
const Value* WindowUi::current_window_structure() {
    const std::vector<TextWindow*>& stack = job_windows(active_job());
    return stack.empty() || is_null(&stack.back()->structure) ? nullptr : &stack.back()->structure;
}

Element* WindowUi::window_element(Image* s, const Value* name) { return live_element(s, name); }

void WindowUi::window_new_element(Image* s, Element* e, const Value* name) { live_element_added(s, e, name); }

void WindowUi::window_change(Image* s, Element* e, const Value* v) { structure_field_changing(s, e, v); }

bool WindowUi::input_being_edited() {
    TextWindow* w = current_window();
    return w && w->input;
}

void WindowUi::write_text(const char* text) {
    TextWindow* w = current_window();
    // Decided before the text is written, since magic text can run code that changes which windows
    // are open.
    bool mirrored = mirror_ && (!w || !mirror_without_windows_only_);
    if (!text) return;
    if (!w || !w->magic || cursor_in_field(*w)) {
        if (mirrored) mirror_->write_text(text);
        if (!w) return;
        // Text written while the cursor is in an input field is typed into it.
        if (cursor_in_field(*w)) {
            // A typed character may end the input field, so it is tested before each one; what is
            // left of the text is then dropped.
            for (const char* p = text; *p && w->input; ++p) type_character(*w, *p);
            sync_live_fields(*w);
            return;
        }
        write_window_text(*w, text, std::strlen(text));
        sync_live_fields(*w);
        return;
    }
    // With magic on, the parts in braces are evaluated as they are written; the mirror is
    // given what they showed.
    std::vector<std::string> shown;
    bool still = write_magic_text(*w, text, std::strlen(text), &shown);
    if (mirrored)
        for (size_t i = 0; i < shown.size(); ++i) {
            if (i) mirror_->new_line();
            mirror_->write_text(shown[i].c_str());
        }
    // The evaluated parts may have closed the window, so w is touched again only if
    // write_magic_text says it is still there.
    if (still) sync_live_fields(*w);
}

void WindowUi::new_line() {
    TextWindow* w = current_window();
    if (mirror_ && (!w || !mirror_without_windows_only_)) mirror_->new_line();
    if (!w) return;
    window_new_line(*w);
    sync_live_fields(*w);
}

int WindowUi::line_width(const char* text, int mode) {
    if (!text) return 0;
    if (mode < 2) return static_cast<int>(std::strlen(text));
    // Here mode only selects magic measuring; its value is not passed on as a number of columns,
    // as line_rows does.
    return measure_text({text}, true, 0, current_window() ? current_window()->host.width : 0).width;
}

int WindowUi::line_rows(const char* text, int mode) {
    if (!text || mode < 2) return 1;
    // Even a text that measures no rows takes up one.
    return std::max(measure_text({text}, true, mode, mode).rows, 1);
}

bool WindowUi::expand_text(const char* text, std::string* out) {
    *out = expand_magic(text ? text : "");
    return true;
}

void WindowUi::redraw_windows() {
    if (!platform::has_host()) return;
    for (TextWindow* w : job_windows(active_job()))
        if (w->host.handle) platform::host().invalidate(w->host.handle);
}

void WindowUi::locked_message(bool show) {
    TextWindow* w = current_window();
    // A repeated call with the same state stops here. Without that, a second show would save the
    // lock message itself as the one to restore.
    if (!w || show == locked_) return;
    locked_ = show;
    if (show) {
        locked_before_ = w->host.message;
        w->host.message = "File locked . . .";
    } else {
        w->host.message = locked_before_;
    }
    if (w->host.handle) draw_message_line(w->host, true);
}

void WindowUi::wait_cursor(bool on) { set_mouse_cursor(on); }

void WindowUi::give_screen_back() {
    TextWindow* w = current_window();
    if (w && w->host.handle && platform::has_host()) platform::host().activate_window(w->host.handle);
}

// The status screen: a window of 23 lines by 55 columns with the texts at their places; a key
// closes it.
void WindowUi::show_status(const std::vector<PlacedText>& lines) {
    OpenRequest q;
    q.title = "KELP STATUS INFO";
    q.rows = 23;
    q.width = 55;
    q.type_name = "message";
    q.flrco = "o";
    TextWindow* w = open_text_window(q);
    if (!w) return;
    // The window can be closed during the wait for a key and its address used again, so the serial
    // number is kept to recognise it.
    uint32_t serial = w->serial;
    for (const PlacedText& t : lines) {
        move_window_cursor(*w, t.line - 1, t.col - 1);
        write_window_text(*w, t.text.data(), std::min<size_t>(t.text.size(), 80));
    }
    sync_live_fields(*w);
    wait_for_key();
    // w is compared as a pointer and not followed until it is found on the stack. The break
    // matters, because close_window may change the stack being walked.
    for (TextWindow* open : job_windows(active_job()))
        if (open == w && open->serial == serial) {
            close_window(*w);
            break;
        }
}

void connect_user_interface() {
    set_ui(&window_ui());
    if (platform::has_host()) platform::host().set_window_proc(window_procedure);
}

bool WindowUi::error_box(const char* title, const char* text) {
    // Without a host, with one that answers boxes itself, or while no program is running, the box
    // of the base class is used.
    if (!platform::has_host() || platform::host().answers_boxes_itself() || !run().running())
        return HostUi::error_box(title, text);
    // Starts with one line, so an empty text still gives one. A carriage return is dropped and a
    // newline starts a line: "a\r\nb" gives "a" and "b", and a newline at the end adds an empty
    // line.
    std::vector<std::string> lines(1);
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\n') lines.emplace_back();
        else if (*p != '\r') lines.back() += *p;
    }
    bool alt_x = false;
    MessageAnswer a = show_message_box(title ? title : "", "ok!", nullptr, lines, &alt_x);
    // If the message box could not be shown, the base class takes over so that the error is still
    // reported.
    if (a == MessageAnswer::NotShown) return HostUi::error_box(title, text);
    return alt_x;
}

}  // namespace kelp
