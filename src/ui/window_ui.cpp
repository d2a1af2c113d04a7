#include "ui/window_ui.h"

#include <algorithm>
#include <cstring>

#include "interp/text_eval.h"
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

const TextWindow* window_at(int job, int w) {
    if (job < 0 || job > 1) return nullptr;
    const std::vector<TextWindow*>& stack = job_windows(job);
    return w >= 0 && w < static_cast<int>(stack.size()) ? stack[static_cast<size_t>(w)] : nullptr;
}

}  // namespace

WindowUi& window_ui() {
    static WindowUi ui_port;
    return ui_port;
}

// Every method's return asks: without a window open it is answered at once.
void WindowUi::close_windows(int level) {
    if (mirrors_windows) close_windows_from_level(level);
}

void WindowUi::save_job_windows(int /*job*/) {
    if (TextWindow* w = current_window()) draw_written(*w);
}

void WindowUi::repaint_job_windows(int job) { activate_job_windows(job); }

bool WindowUi::write_out_window() { return move_out_one_window(); }

void WindowUi::top_window_current() {
    TextWindow* w = current_window();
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

const Value* WindowUi::current_window_structure() {
    const std::vector<TextWindow*>& stack = job_windows(active_job());
    return stack.empty() || is_null(&stack.back()->structure) ? nullptr : &stack.back()->structure;
}

Element* WindowUi::window_element(Image* s, const Value* name) { return live_element(s, name); }

void WindowUi::window_new_element(Image* s, Element* e, const Value* name) { live_element_added(s, e, name); }

void WindowUi::window_change(Image* s, Element* e, const Value* v) { structure_field_changing(s, e, v); }

void WindowUi::write_text(const char* text) {
    TextWindow* w = current_window();
    if (mirror_ && (!w || !mirror_without_windows_only_)) mirror_->write_text(text);
    if (!w || !text) return;
    // With magic on, the brace groups of the text are evaluated first.
    std::string shown = w->magic && std::strchr(text, '{') ? expand_brace_groups(text) : std::string(text);
    if (TextWindow* still = current_window(); still == w) {
        write_window_text(*w, shown.data(), shown.size());
        sync_live_fields(*w);
    }
}

void WindowUi::new_line() {
    TextWindow* w = current_window();
    if (mirror_ && (!w || !mirror_without_windows_only_)) mirror_->new_line();
    if (!w) return;
    window_new_line(*w);
    sync_live_fields(*w);
}

void WindowUi::redraw_windows() {
    if (!platform::has_host()) return;
    for (TextWindow* w : job_windows(active_job()))
        if (w->host.handle) platform::host().invalidate(w->host.handle);
}

void WindowUi::locked_message(bool show) {
    TextWindow* w = current_window();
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
    uint32_t serial = w->serial;
    for (const PlacedText& t : lines) {
        move_window_cursor(*w, t.line - 1, t.col - 1);
        write_window_text(*w, t.text.data(), std::min<size_t>(t.text.size(), 80));
    }
    sync_live_fields(*w);
    wait_for_key();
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

}  // namespace kelp
