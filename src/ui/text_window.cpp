#include "ui/text_window.h"

#include <algorithm>

#include "base/config.h"
#include "base/errors.h"
#include "base/run_state.h"
#include "base/ui_port.h"
#include "object/deletion.h"
#include "ui/window_store.h"
#include "ui/window_structures.h"
#include "ui/window_ui.h"

namespace kelp {

namespace {

std::vector<TextWindow*> g_stacks[2];

int job_slot(int job) { return job == 1 ? 1 : 0; }

void renumber(std::vector<TextWindow*>& stack) {
    for (size_t i = 0; i < stack.size(); ++i) stack[i]->index = static_cast<int>(i);
}

// The window leaves its stack (wherever it stands on it) and its host window goes.
void unlink(TextWindow& w) {
    std::vector<TextWindow*>& stack = g_stacks[job_slot(w.job)];
    stack.erase(std::remove(stack.begin(), stack.end(), &w), stack.end());
    renumber(stack);
    w.flags &= static_cast<uint16_t>(~TW_SHOWN);
    if (w.host.handle && !destroy_host_window(w.host)) raise_error(823);
    w.host.handle = 0;
    w.host.shown = false;
    note_stack_change(w.job);
}

// What the window made for itself goes with it, unless something else still refers to it. A
// structure Win:Add made holds the window's text too: its deletion takes the text with it (and
// keeps it when the structure stays).
void release_owned(TextWindow& w) {
    forget_moved_out_record(w);
    if (w.owns_structure && !is_null(&w.structure)) delete_object(&w.structure);
    else if ((w.flags & TW_OWNS_TEXT) && !is_null(&w.text)) delete_object(&w.text);
    w.structure.clear();
    w.text.clear();
}

}  // namespace

std::vector<TextWindow*>& job_windows(int job) { return g_stacks[job_slot(job)]; }

int active_job() { return job_slot(run().current_job); }

TextWindow* current_window() {
    std::vector<TextWindow*>& stack = g_stacks[active_job()];
    if (stack.empty()) return nullptr;
    TextWindow* top = stack.back();
    if (top->is_moved_out() && !bring_in(*top)) return stack.empty() ? nullptr : stack.back();
    return top;
}

TextWindow* push_window(std::unique_ptr<TextWindow> w) {
    std::vector<TextWindow*>& stack = g_stacks[active_job()];
    if (static_cast<int>(stack.size()) >= kMaxWindows) {
        raise_error(808);
        return nullptr;
    }
    TextWindow* t = w.release();
    t->job = active_job();
    t->index = static_cast<int>(stack.size());
    t->host.owner = t;
    stack.push_back(t);
    note_stack_change(t->job);
    return t;
}

void close_window(TextWindow& w) {
    if (w.closing) return;
    w.closing = true;
    if (w.is_moved_out()) bring_in(w);
    run_window_method(w, "after");
    unlink(w);
    release_owned(w);
    delete &w;
}

void close_windows_from_level(int level) {
    std::vector<TextWindow*>& stack = g_stacks[active_job()];
    // From the top, while the level holds; a window already closing is its own closer's.
    for (size_t guard = 0; !stack.empty() && guard < 4 * kMaxWindows; ++guard) {
        TextWindow* top = nullptr;
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            if (!(*it)->closing) {
                top = *it;
                break;
            }
        if (!top || top->level < level) return;
        close_window(*top);
    }
}

void note_stack_change(int job) {
    int slot = job_slot(job);
    std::vector<TextWindow*>& stack = g_stacks[slot];
    Job& j = run().jobs[slot];
    j.window_count = static_cast<int>(stack.size());
    j.window_list = &stack;
    if (stack.empty()) j.current_window.clear();
    else copy_value(&j.current_window, &stack.back()->structure);
    // The window manager's port knows whether a window is open even while another is installed.
    bool open = !g_stacks[0].empty() || !g_stacks[1].empty();
    ui().mirrors_windows = open;
    window_ui().mirrors_windows = open;
}

void activate_job_windows(int job) {
    int slot = job_slot(job);
    std::vector<HostWindow*>& hosts = host_windows();
    hosts.clear();
    for (TextWindow* w : g_stacks[slot])
        if (w->host.handle) hosts.push_back(&w->host);
    note_stack_change(slot);
    TextWindow* top = current_window();
    if (!top || !top->host.handle) return;
    set_class_background(type_colour(top->host.type, CLR_NORMAL));
    if (platform::has_host()) {
        for (TextWindow* w : g_stacks[slot])
            if (w->host.handle) platform::host().invalidate(w->host.handle);
        platform::host().activate_window(top->host.handle);
    }
}

void reset_text_windows() {
    for (std::vector<TextWindow*>& stack : g_stacks) {
        while (!stack.empty()) {
            TextWindow* w = stack.back();
            stack.pop_back();
            if (w->host.handle) destroy_host_window(w->host);
            delete w;
        }
    }
    for (int j = 0; j < 2; ++j) {
        run().jobs[j].window_count = 0;
        run().jobs[j].window_list = nullptr;
        run().jobs[j].current_window.clear();
    }
    ui().mirrors_windows = false;
    window_ui().mirrors_windows = false;
}

}  // namespace kelp
